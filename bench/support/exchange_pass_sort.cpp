// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/exchange_pass_sort.h"

#include <cstddef>
#include <utility>

namespace vellumark::bench {
namespace {

// After pass i the first i + 1 entries are in order: the entry at i is swapped in at the first
// place where it belongs and then carries each larger entry along, ending with the largest.
// Both entries are read from the list again for every comparison, as the naive loop would.
void ExchangePassSort(FileList& list, bool ascending) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const bool out_of_order = ascending ? list[i] < list[j] : list[i] > list[j];
            if (out_of_order) std::swap(list[i], list[j]);
        }
    }
}

}  // namespace

void ExchangePassSortFileLists(FileList& thumbnails, FileList& pictures, bool ascending) {
    if (thumbnails.size() != pictures.size()) return;
    ExchangePassSort(pictures, ascending);
    ExchangePassSort(thumbnails, ascending);
}

}  // namespace vellumark::bench
