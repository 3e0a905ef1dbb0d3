// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Blocking work kept off the window's thread, as in Qt's blocking client example: the work runs
// on a thread of its own while the window's thread goes on painting and answering the user, and
// whatever the work has to show is handed back to the window's thread, in order.

#include <functional>

#include "core/work_seam.h"

class QObject;

namespace vellumark {

class WorkerThreadRunner : public WorkSeam {
public:
    // Steps handed back run on the thread that `home` belongs to, which is also the thread that
    // calls RunOffThread.
    explicit WorkerThreadRunner(QObject* home);

    // Runs `work` on a new thread and returns once it has ended, processing the home thread's
    // events meanwhile. A throw from `work` is rethrown here.
    void RunOffThread(const std::function<void()>& work) const override;

    // For the work: runs `step` on the home thread and returns once it has ended; a throw from
    // `step` is rethrown here. On the home thread itself, `step` simply runs.
    void OnViewThread(const std::function<void()>& step) const override;

private:
    QObject* home_;
};

}  // namespace vellumark
