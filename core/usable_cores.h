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
#include <thread>
#include <vector>

namespace vellumark {

// The number of cores this process may run on (at least 1).
unsigned UsableCores();

// Spreads the helpers a thread starts over the cores: the starting thread moves each new
// helper to a core of its own before the helper first runs, and the helper, first thing, lets
// the kernel choose again among all the cores the process may use. Its place is a start, not a
// pinning: the kernel may move it later. A helper that moved itself would first have to run on
// its starter's core, and waited there for its turn: up to 3.6 ms of a 20 ms run.
class HelperPlacement {
public:
    // Taken by the thread that starts the helpers, on its own core, before it starts them.
    HelperPlacement();

    // Starts the `helper`-th helper (counted from 1), running `body`, on the next core other
    // than the starting thread's, round the cores again when there are more helpers than
    // cores. Where the cores cannot be read or chosen it starts where the kernel puts it.
    std::jthread Start(unsigned helper, std::function<void()> body) const;

private:
    cpu_set_t usable_{};
    // The usable cores other than the starting thread's, in order.
    std::vector<int> others_;
};

// Runs `work` on `threads` threads at once, the calling thread among them, each helper placed
// as above; returns once every one has returned.
void RunSideBySide(unsigned threads, const std::function<void()>& work);

}  // namespace vellumark
