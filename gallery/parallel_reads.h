// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the headers of many files is mostly waiting on the kernel (open, read, close), which
// every core can do at once: the files are handed out in blocks to a thread a core.

#include <cstddef>
#include <functional>

namespace vellumark {

// Calls `read(i)` once for every i below `count`, on up to one thread a core (at most eight,
// the calling thread among them); a short list is read on the calling thread alone. `read` must
// only touch what belongs to its index. Returns once every call has returned.
void ReadEachInParallel(std::size_t count, const std::function<void(std::size_t)>& read);

}  // namespace vellumark
