// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/usable_cores.h"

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

void HelperPlacement::PlaceHelper(unsigned helper) const {
    if (others_.empty() || helper == 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(others_[(helper - 1) % others_.size()], &one);
    // Moving happens as the call returns, the thread being the one that runs.
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    sched_setaffinity(0, sizeof usable_, &usable_);
}

void RunSideBySide(unsigned threads, const std::function<void()>& work) {
    const HelperPlacement placement;
    std::vector<std::jthread> helpers;
    helpers.reserve(threads > 1 ? threads - 1 : 0);
    for (unsigned helper = 1; helper < threads; ++helper) {
        helpers.emplace_back([&, helper] {
            placement.PlaceHelper(helper);
            work();
        });
    }
    if (threads > 0) work();
}

}  // namespace vellumark
