// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/file_list.h"

namespace vellumark::bench {

// The plain quadratic ordering that SortFileLists is measured against: for every position i,
// every earlier position j is compared with it, and the two entries are swapped when entry i
// belongs before entry j. Same order and same contract as SortFileLists (pictures first, then
// thumbnails; lists of different lengths are left alone). Lives in the benchmarks only.
void ExchangePassSortFileLists(FileList& thumbnails, FileList& pictures, bool ascending);

}  // namespace vellumark::bench
