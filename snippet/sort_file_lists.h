// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/file_list.h"
#include "snippet/snippet_options.h"

namespace vellumark {

// Sorts each list by itself, ascending or descending, comparing whole paths byte by byte as
// unsigned values (no case folding, no locale, digits not read as numbers; a path that is the
// start of another comes first). Leaves both lists as they are when their lengths differ.
void SortFileLists(FileList& thumbnails, FileList& pictures, bool ascending);

// Runs the orderings the options ask for: ascending when SortAscending is on, then descending
// when SortDescending is on (both on leaves the lists descending).
void ApplySortOptions(FileList& thumbnails, FileList& pictures, const SnippetOptions& options);

// A date taken as one number that orders as the date does: YYYYMMDDhhmmss.
using DateKey = std::int64_t;

// The order of the pairs by their pictures' dates taken (`dates[i]` belongs to `pictures[i]`),
// as positions into the lists: ascending or descending by date, pairs with the same date by
// the byte order of their picture paths (ascending either way), pairs without a date after
// all those with one, by the same byte order. Throws std::invalid_argument when the lengths
// differ.
std::vector<std::size_t> DateOrder(const FileList& pictures,
                                   const std::vector<std::optional<DateKey>>& dates,
                                   bool ascending);

// Puts the entries of `list` in `order` (a permutation of its positions): entry i becomes the
// old entry order[i]. In place, each cycle of the permutation in turn, so that a list of
// 100,000 paths needs no second one. Entries are copied rather than moved: a path keeps its
// heap block where the listing made it, and a moved one would take its block along, so that
// the snippet's writer would read the blocks, and the list free them, in the order of the
// dates, all over memory (for 200,000 paths, 6 ms more than these copies cost).
template <class T>
void Reorder(std::vector<T>& list, const std::vector<std::size_t>& order) {
    if (list.empty()) return;
    std::vector<bool> placed(order.size());
    T first;
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (placed[start]) continue;
        first = list[start];
        std::size_t at = start;
        for (; order[at] != start; at = order[at]) {
            list[at] = list[order[at]];
            placed[at] = true;
        }
        list[at] = first;
        placed[at] = true;
    }
}

}  // namespace vellumark
