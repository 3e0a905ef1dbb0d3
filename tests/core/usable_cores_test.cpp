// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vellumark {
namespace {

// Checks the count of usable cores, the placing of helper threads and running work side by side,
// using the scheduler's own view of affinity. Expected values come from the cores this thread may
// use, since the machine may have others that are closed to it. Tests that need fewer cores narrow
// a short-lived thread, run their checks there and join it.
std::vector<int> CoresOf(const cpu_set_t& set) {
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
    }
    return cores;
}

cpu_set_t AffinityOfThisThread() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 means the calling thread, so inside a limited thread this gives that thread's
    // own cores.
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

// Runs the test's body on a thread of its own limited to `cores`, so that the test's own
// process keeps its affinity.
template <typename Body>
void OnThreadLimitedTo(const std::vector<int>& cores, const Body& body) {
    // Joining at once keeps the captured references valid for the thread's whole life.
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cores)
            CPU_SET(cpu, &set);
        // A failed assertion returns from this lambda, so the body does not run with the wrong
        // affinity.
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        body();
    }).join();
}

TEST(UsableCoresTest, CountsTheCoresTheProcessMayRunOnNotTheMachines) {
    const std::vector<int> all = CoresOf(AffinityOfThisThread());
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(UsableCores(), all.size());
    // Takes the first permitted core and not core 0, which may be outside the set.
    OnThreadLimitedTo({all.front()}, [] { EXPECT_EQ(UsableCores(), 1U); });
}

TEST(HelperPlacementTest, StartsEachHelperOnAnotherCoreAndThenFreesIt) {
    const std::vector<int> all = CoresOf(AffinityOfThisThread());
    if (all.size() < 2) GTEST_SKIP() << "needs two cores";
    const std::vector<int> two = {all[0], all[1]};
    OnThreadLimitedTo(two, [&] {
        const int starter = sched_getcpu();
        const HelperPlacement placement;
        // Only one other core exists, so helpers 2 and 3 must come round to it again and not land
        // on the starter's.
        for (unsigned helper = 1; helper <= 3; ++helper) {
            // Placed before it first runs: its first step is on the other core.
            placement
                .Start(helper,
                       [&] {
                           EXPECT_NE(sched_getcpu(), starter) << "helper " << helper;
                           // The helper may be steered to one core at its start, but by now it
                           // must have both again.
                           EXPECT_EQ(CoresOf(AffinityOfThisThread()), two) << "helper " << helper;
                       })
                .join();
        }
    });
}

TEST(HelperPlacementTest, OnOneCoreLeavesTheHelperAsItIs) {
    const std::vector<int> all = CoresOf(AffinityOfThisThread());
    OnThreadLimitedTo({all.front()}, [&] {
        const HelperPlacement placement;
        placement
            .Start(1,
                   [&] {
                       EXPECT_EQ(sched_getcpu(), all.front());
                       EXPECT_EQ(CoresOf(AffinityOfThisThread()), std::vector<int>{all.front()});
                   })
            .join();
    });
}

TEST(RunSideBySideTest, RunsTheWorkOnceOnEachThreadTheCallersAmongThem) {
    for (const unsigned threads : {0U, 1U, 2U, 5U}) {
        std::atomic<unsigned> runs{0};
        std::mutex mutex;
        std::set<std::thread::id> ran_on;
        RunSideBySide(threads, [&] {
            ++runs;
            // The set is not thread-safe, unlike the atomic counter above.
            const std::lock_guard lock(mutex);
            ran_on.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(runs.load(), threads) << threads << " threads";
        EXPECT_EQ(ran_on.size(), threads) << threads << " threads";
        // With 0 threads nothing runs, not even on the caller. From 1 upwards the caller does one
        // share itself.
        EXPECT_EQ(ran_on.contains(std::this_thread::get_id()), threads > 0) << threads;
    }
}

}  // namespace
}  // namespace vellumark
