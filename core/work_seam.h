// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a long run's blocking work happens (an update, a publish). A conversation with a server
// blocks its thread, so it runs off the view's thread while the view goes on painting; whatever
// it has to show is handed back to the view's thread, in order. The window's implementation
// uses a thread of its own; tests may run everything in place.

#include <functional>

namespace vellumark {

class WorkSeam {
public:
    virtual ~WorkSeam() = default;

    // Runs `work` off the view's thread and returns once it has ended. Called on the view's
    // thread; a throw from `work` is rethrown here.
    virtual void RunOffThread(const std::function<void()>& work) const = 0;

    // For the work: runs `step` on the view's thread and returns once it has ended; a throw from
    // `step` is rethrown here. On the view's thread itself, `step` simply runs.
    virtual void OnViewThread(const std::function<void()>& step) const = 0;
};

}  // namespace vellumark
