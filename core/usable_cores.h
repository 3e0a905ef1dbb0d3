// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many threads a pass of short parallel work should have, and where they should start.
//
// The cores a process may run on are fewer than the machine's where it was started under
// taskset, in a container or a cgroup cpuset; std::thread::hardware_concurrency() counts the
// machine's. And the kernel starts a new thread on the core of the thread that made it: for a
// pass of some tens of milliseconds (reading 10,000 thumbnails' headers) it rarely moved it
// before the end, so two threads on two cores took as long as one.

#include <sched.h>

#include <functional>
#include <vector>

namespace vellumark {

// The number of cores this process may run on (at least 1).
unsigned UsableCores();

// Spreads the helpers a thread starts over the cores: each helper, first thing, asks for one
// core to itself, which moves it there, and then lets the kernel choose again among all the
// cores the process may use. Its place is a start, not a pinning: the kernel may move it later.
class HelperPlacement {
public:
    // Taken by the thread that starts the helpers, on its own core, before it starts them.
    HelperPlacement();

    // Called by the `helper`-th helper (counted from 1) as it starts: moves it to the next
    // core other than the starting thread's, round the cores again when there are more
    // helpers than cores. Does nothing where the cores cannot be read or chosen.
    void PlaceHelper(unsigned helper) const;

private:
    cpu_set_t usable_{};
    // The usable cores other than the starting thread's, in order.
    std::vector<int> others_;
};

// Runs `work` on `threads` threads at once, the calling thread among them, each helper placed
// as above; returns once every one has returned.
void RunSideBySide(unsigned threads, const std::function<void()>& work);

}  // namespace vellumark
