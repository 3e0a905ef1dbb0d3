// SPDX-License-Identifier: GPL-3.0-or-later
#include "snippet/sort_file_lists.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>
#include <stdexcept>
#include <vector>

namespace vellumark {
namespace {

// An entry with eight of its bytes, from some position on, packed into one number.
struct KeyedEntry {
    std::uint64_t key;
    const std::string* entry;
};

// The entries of `list`, each with a key to be filled, pointing into the list.
std::vector<KeyedEntry> KeyedEntries(const FileList& list) {
    std::vector<KeyedEntry> items;
    items.reserve(list.size());
    for (const std::string& entry : list)
        items.push_back({0, &entry});
    return items;
}

// Eight bytes of `entry` from `offset` on as one number ordered as they are (bytes as unsigned
// values); bytes past the end count as 0.
std::uint64_t OrderKey(const std::string& entry, std::size_t offset) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = offset + i;
        key = (key << 8) | (at < entry.size() ? static_cast<unsigned char>(entry[at]) : 0u);
    }
    return key;
}

// How many bytes every entry shares with the first one.
std::size_t SharedBeginning(std::span<const KeyedEntry> items) {
    if (items.empty()) return 0;
    const std::string& first = *items.front().entry;
    std::size_t shared = first.size();
    for (const KeyedEntry& item : items) {
        const std::string& entry = *item.entry;
        const std::size_t limit = std::min(shared, entry.size());
        std::size_t same = 0;
        while (same < limit && entry[same] == first[same])
            ++same;
        shared = same;
    }
    return shared;
}

// Sorts `items`, which all begin with the same `depth` bytes, into ascending entry order: by
// the next eight bytes, then each run of equal bytes by the eight after them, and so on.
// Within a run, an entry that ends among those eight bytes is the beginning of every longer
// one there, so it comes first, the shorter of two such entries first.
void SortFromDepth(std::span<KeyedEntry> items, std::size_t depth) {
    for (KeyedEntry& item : items)
        item.key = OrderKey(*item.entry, depth);
    std::sort(items.begin(), items.end(),
              [](const KeyedEntry& a, const KeyedEntry& b) { return a.key < b.key; });
    const std::size_t next_depth = depth + 8;
    for (auto run = items.begin(); run != items.end();) {
        const auto run_end = std::find_if(
            run, items.end(), [&run](const KeyedEntry& item) { return item.key != run->key; });
        const auto longer = std::partition(run, run_end, [next_depth](const KeyedEntry& item) {
            return item.entry->size() <= next_depth;
        });
        std::sort(run, longer, [](const KeyedEntry& a, const KeyedEntry& b) {
            return a.entry->size() < b.entry->size();
        });
        if (run_end - longer > 1) SortFromDepth({longer, run_end}, next_depth);
        run = run_end;
    }
}

// Entry order: bytes as unsigned values, a text before the longer texts it begins (the order
// of std::string). Comparing whole paths would fetch two heap blocks per comparison, and most
// paths share their folder; sorting eight bytes at a time, kept beside each entry, fetches
// each path only a few times. Entries in the same place are identical texts, so the result is
// that of any correct sort, and descending order is ascending order reversed.
void SortEntries(FileList& list, bool ascending) {
    std::vector<KeyedEntry> items = KeyedEntries(list);
    SortFromDepth(items, SharedBeginning(items));
    if (!ascending) std::reverse(items.begin(), items.end());

    FileList sorted;
    sorted.reserve(list.size());
    for (const KeyedEntry& item : items)
        sorted.push_back(std::move(list[static_cast<std::size_t>(item.entry - list.data())]));
    list = std::move(sorted);
}

}  // namespace

void SortFileLists(FileList& thumbnails, FileList& pictures, bool ascending) {
    if (thumbnails.size() != pictures.size()) return;
    SortEntries(pictures, ascending);
    SortEntries(thumbnails, ascending);
}

void ApplySortOptions(FileList& thumbnails, FileList& pictures, const SnippetOptions& options) {
    if (options.SortAscending) SortFileLists(thumbnails, pictures, true);
    if (options.SortDescending) SortFileLists(thumbnails, pictures, false);
}

std::vector<std::size_t> DateOrder(const FileList& pictures,
                                   const std::vector<std::optional<DateKey>>& dates,
                                   bool ascending) {
    if (dates.size() != pictures.size()) {
        throw std::invalid_argument("DateOrder: the dates do not match the pictures");
    }
    // The picture paths' byte order first, then a stable sort by date keeps it among ties.
    // A folder's listing is in that order already when its names share one letter case.
    std::vector<std::size_t> order(pictures.size());
    if (std::is_sorted(pictures.begin(), pictures.end())) {
        std::iota(order.begin(), order.end(), std::size_t{0});
    } else {
        std::vector<KeyedEntry> items = KeyedEntries(pictures);
        SortFromDepth(items, SharedBeginning(items));
        for (std::size_t i = 0; i < items.size(); ++i)
            order[i] = static_cast<std::size_t>(items[i].entry - pictures.data());
    }

    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::optional<DateKey>& date_a = dates[a];
        const std::optional<DateKey>& date_b = dates[b];
        if (!date_a || !date_b) return date_a.has_value() && !date_b.has_value();
        return ascending ? *date_a < *date_b : *date_b < *date_a;
    });
    return order;
}

}  // namespace vellumark
