// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/usable_cores.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vellumark {

unsigned UsableCores() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
        const int count = CPU_COUNT(&usable);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

HelperPlacement::HelperPlacement() {
    CPU_ZERO(&usable_);
    if (sched_getaffinity(0, sizeof usable_, &usable_) != 0) return;
    const int own = sched_getcpu();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &usable_) && cpu != own) others_.push_back(cpu);
    }
}

std::jthread HelperPlacement::Start(unsigned helper, std::function<void()> body) const {
    if (others_.empty() || helper == 0) return std::jthread(std::move(body));
    // The helper waits until it is placed: were it to widen its cores first, the placing would
    // pin it to one core for good.
    auto placed = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([placed, usable = usable_, body = std::move(body)] {
        placed->wait(false);
        sched_setaffinity(0, sizeof usable, &usable);
        body();
    });
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(others_[(helper - 1) % others_.size()], &one);
    // A thread that has not run yet is moved to the new core's queue at once.
    pthread_setaffinity_np(thread.native_handle(), sizeof one, &one);
    placed->store(true);
    placed->notify_one();
    return thread;
}

void RunSideBySide(unsigned threads, const std::function<void()>& work) {
    const HelperPlacement placement;
    std::vector<std::jthread> helpers;
    helpers.reserve(threads > 1 ? threads - 1 : 0);
    for (unsigned helper = 1; helper < threads; ++helper)
        helpers.push_back(placement.Start(helper, work));
    if (threads > 0) work();
}

}  // namespace vellumark
