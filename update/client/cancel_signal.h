// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A request to stop the conversation under way, made from another thread (the window's, when
// the user closes it). Socket waits watch the signal's descriptor beside the connection's, so a
// triggered signal ends a wait at once instead of after the read time-out.

#include <atomic>

namespace vellumark::update {

class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    // Asks every wait that watches this signal to end; safe from any thread.
    void Trigger();
    // Clears the request, for the next run; only while no conversation runs.
    void Reset();
    bool Triggered() const { return triggered_.load(); }
    // Becomes readable once triggered; for poll().
    int WaitDescriptor() const { return fd_; }

private:
    int fd_;
    std::atomic<bool> triggered_{false};
};

}  // namespace vellumark::update
