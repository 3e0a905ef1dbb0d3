// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/worker_thread_runner.h"

#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <exception>
#include <memory>

namespace vellumark {

WorkerThreadRunner::WorkerThreadRunner(QObject* home) : home_(home) {}

void WorkerThreadRunner::RunOffThread(const std::function<void()>& work) const {
    std::exception_ptr failure;
    bool finished = false;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // Delivered on the home thread, as an event that also wakes the loop below.
    QObject::connect(thread.get(), &QThread::finished, home_, [&finished] { finished = true; });
    thread->start();
    // Not QEventLoop::exec: a request to quit the application ends every running exec() at once,
    // and the work may still be waiting for a step only this thread can run.
    QEventLoop loop;
    while (!finished)
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

void WorkerThreadRunner::OnViewThread(const std::function<void()>& step) const {
    if (QThread::currentThread() == home_->thread()) {
        step();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        home_,
        [&step, &failure] {
            try {
                step();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vellumark
