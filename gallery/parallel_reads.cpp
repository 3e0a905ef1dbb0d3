// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/parallel_reads.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vellumark {
namespace {

// Below this, starting threads costs more than it saves.
constexpr std::size_t kFewFiles = 512;
// Files taken at a time: few enough to share the work out evenly, enough that the shared
// counter is rarely touched.
constexpr std::size_t kBlock = 64;
constexpr unsigned kMostThreads = 8;

}  // namespace

void ReadEachInParallel(std::size_t count, const std::function<void(std::size_t)>& read) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads);
    if (count < kFewFiles || threads == 1) {
        for (std::size_t i = 0; i < count; ++i)
            read(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t start = next.fetch_add(kBlock); start < count;
             start = next.fetch_add(kBlock)) {
            const std::size_t end = std::min(count, start + kBlock);
            for (std::size_t i = start; i < end; ++i)
                read(i);
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
}

}  // namespace vellumark
