// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/parallel_reads.h"

#include <algorithm>

#include "core/usable_cores.h"

namespace vellumark {
namespace {

// Below this, starting threads costs more than it saves.
constexpr std::size_t kFewFiles = 512;
constexpr unsigned kMostThreads = 8;

}  // namespace

std::optional<BlockQueue::Block> BlockQueue::Next() {
    // Relaxed order is enough: the atomic add alone gives each caller a different begin, and the
    // counter publishes no other data.
    const std::size_t begin = next_.fetch_add(kBlock, std::memory_order_relaxed);
    if (begin >= count_) return std::nullopt;
    // For a count of 600, the tenth block begins at 576 and is cut to end at 600.
    return Block{begin, std::min(count_, begin + kBlock)};
}

void ReadBlocksInParallel(std::size_t count, const std::function<void(BlockQueue&)>& worker) {
    BlockQueue queue(count);
    const unsigned threads = std::clamp(UsableCores(), 1U, kMostThreads);
    // An empty list also lands here: the worker still runs once, and Next() gives it nothing.
    if (count < kFewFiles || threads == 1) {
        worker(queue);
        return;
    }
    RunSideBySide(threads, [&] { worker(queue); });
}

}  // namespace vellumark
