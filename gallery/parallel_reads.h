// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the headers of many files is mostly waiting on the kernel (open, read, close), which
// every core can do at once: the files are handed out in blocks to a worker a core.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace vellumark {

// The indexes below a count, handed out a block at a time to whichever worker asks first.
class BlockQueue {
public:
    // Indexes taken at a time: few enough to share the work out evenly, enough that the
    // shared counter is rarely touched.
    static constexpr std::size_t kBlock = 64;

    struct Block {
        std::size_t begin;
        std::size_t end;  // past the last; never more than kBlock after begin
    };

    explicit BlockQueue(std::size_t count) : count_(count) {}

    // The next block not yet handed out, or none when every index has been.
    std::optional<Block> Next();

private:
    const std::size_t count_;
    std::atomic<std::size_t> next_{0};
};

// Runs `worker` on up to one thread a usable core (at most eight, the calling thread among
// them, each helper started on a core of its own), every worker taking blocks of the `count`
// indexes from one queue until none is left; a short list gets the calling thread alone. A worker
// must only touch what belongs to the indexes it takes. Returns once every worker has returned.
void ReadBlocksInParallel(std::size_t count, const std::function<void(BlockQueue&)>& worker);

}  // namespace vellumark
