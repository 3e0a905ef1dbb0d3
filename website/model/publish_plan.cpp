// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/publish_plan.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "core/printable_name.h"

namespace vellumark::website {
namespace {

// Decides which gallery files are new, changed or unchanged, puts that decision into words, and
// works out the record that holds after the run. Decisions are stored by position: a change
// belongs to the local file at the same index, and the caller's flags for published files and
// finished deletions line up in the same way. The same file list in the same order must therefore
// go to the planning, the summary and the record step. Whether there is a previous record picks
// the comparison: size and hash against the record, or size alone against the server's listing.
void Add(ChangeTotal& total, std::uint64_t bytes) {
    ++total.count;
    total.bytes += bytes;
}

// A null pointer means that the record does not list the path. The hash is needed beside the size
// to notice an edit that keeps the length.
FileChange CompareWithRecord(const LocalFile& file, const RecordEntry* recorded) {
    if (recorded == nullptr) return FileChange::kNew;
    return recorded->size == file.size && recorded->hash == file.hash ? FileChange::kUnchanged
                                                                      : FileChange::kChanged;
}

// Equal sizes count as unchanged whatever the content, since a listing holds no hash.
FileChange CompareWithListing(const LocalFile& file, const ListedSizes& listed) {
    const auto found = listed.find(file.remote_path);
    if (found == listed.end()) return FileChange::kNew;
    return found->second == file.size ? FileChange::kUnchanged : FileChange::kChanged;
}

// Reads plan.changes by the index into files, so files must be the list the plan was made from; a
// longer one would run past the end of changes.
void AppendNames(std::string& text, std::string_view heading, const std::vector<LocalFile>& files,
                 const PublishPlan& plan, FileChange change) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (plan.changes[i] != change) continue;
        text.append(heading).append(PrintableName(files[i].remote_path)).append("\n");
    }
}

}  // namespace

PublishPlan MakePublishPlan(const std::vector<LocalFile>& files,
                            const std::optional<PublishRecord>& previous, const ListedSizes& listed,
                            bool delete_missing) {
    PublishPlan plan;
    plan.compared_by_size = !previous.has_value();
    // Keys view the paths in previous->files and values point at its entries, so no entry is
    // copied. This holds because previous outlives the map and does not change meanwhile.
    std::unordered_map<std::string_view, const RecordEntry*> recorded;
    if (previous) {
        recorded.reserve(previous->files.size());
        for (const RecordEntry& entry : previous->files)
            recorded.emplace(entry.path, &entry);
    }
    plan.changes.reserve(files.size());
    for (const LocalFile& file : files) {
        FileChange change = FileChange::kNew;
        if (previous) {
            const auto found = recorded.find(file.remote_path);
            change = CompareWithRecord(file, found == recorded.end() ? nullptr : found->second);
        } else {
            change = CompareWithListing(file, listed);
        }
        plan.changes.push_back(change);
        // The conditional yields a reference to one of the plan's totals, so Add updates the plan
        // itself and not a copy.
        Add(change == FileChange::kNew       ? plan.new_files
            : change == FileChange::kChanged ? plan.changed
                                             : plan.unchanged,
            file.size);
    }
    if (previous && delete_missing) {
        std::unordered_set<std::string_view> local;
        local.reserve(files.size());
        for (const LocalFile& file : files)
            local.insert(file.remote_path);
        // Deletions are collected in the record's order, so to_delete is sorted by path when the
        // record is.
        for (const RecordEntry& entry : previous->files) {
            if (local.contains(entry.path)) continue;
            plan.to_delete.push_back(entry);
            Add(plan.deleted, entry.size);
        }
    }
    return plan;
}

std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    constexpr std::string_view kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    // Tenths of the unit, rounded, computed in integers so that no size is shown wrongly.
    std::size_t unit = 0;
    std::uint64_t scale = 1000;
    // Moves to the next unit while the whole part has four digits or more. For 2,100,000 bytes,
    // 2100 kB is too long, so scale becomes 1,000,000 and 2 ends the loop. The largest scale,
    // 10^18 for EB, still fits in 64 bits.
    while (unit + 1 < std::size(kUnits) && bytes / scale >= 1000) {
        scale *= 1000;
        ++unit;
    }
    // Halves round up: 4,149 bytes give 41 tenths with 49 left over, and 98 < 100 keeps "4.1 kB";
    // 4,150 leave 50, and 100 >= 100 makes it "4.2 kB".
    const std::uint64_t tenths =
        (bytes / (scale / 10)) + ((bytes % (scale / 10)) * 2 >= scale / 10 ? 1 : 0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " +
           std::string(kUnits[unit]);
}

std::string PlanSummary(const PublishPlan& plan, const std::vector<LocalFile>& files,
                        bool verbose) {
    std::string text;
    if (plan.compared_by_size) {
        text.append(
            "No readable record of an earlier run on the site: files were compared by "
            "the sizes the server listed, and none will be deleted.\n");
    }
    text.append(std::to_string(plan.new_files.count))
        .append(" new (")
        .append(SizeText(plan.new_files.bytes))
        .append("), ")
        .append(std::to_string(plan.changed.count))
        .append(" changed (")
        .append(SizeText(plan.changed.bytes))
        .append("), ")
        .append(std::to_string(plan.deleted.count))
        .append(" to delete, ")
        .append(std::to_string(plan.unchanged.count))
        .append(" unchanged\n");
    if (!verbose) return text;
    // Separate passes group the names by kind, while each group keeps the order of files.
    AppendNames(text, "new: ", files, plan, FileChange::kNew);
    AppendNames(text, "changed: ", files, plan, FileChange::kChanged);
    for (const RecordEntry& entry : plan.to_delete)
        text.append("delete: ").append(PrintableName(entry.path)).append("\n");
    return text;
}

// Merges two lists sorted by path: the old entries and those of the files now on the site. With a,
// b and d recorded before, b and c published and d deleted, the result is the old a, the new b and
// the new c.
PublishRecord RecordAfterRun(const std::optional<PublishRecord>& previous,
                             const std::vector<LocalFile>& files, const PublishPlan& plan,
                             const std::vector<bool>& published, const std::vector<bool>& deleted) {
    // Sorted lists merged rather than a map of every path: the record of 100,000 files would
    // be held twice over in map nodes.
    std::vector<RecordEntry> now_on_site;
    // Files beyond the end of published count as not published, so a shorter list of flags leaves
    // their old entries in place.
    for (std::size_t i = 0; i < files.size() && i < published.size(); ++i) {
        if (published[i])
            now_on_site.push_back({files[i].remote_path, files[i].size, files[i].hash});
    }
    const auto by_path = [](const RecordEntry& a, const RecordEntry& b) { return a.path < b.path; };
    // A path named twice keeps its last entry, as it would in a map.
    std::stable_sort(now_on_site.begin(), now_on_site.end(), by_path);
    const auto same_path = [](const RecordEntry& a, const RecordEntry& b) {
        return a.path == b.path;
    };
    // std::unique keeps the first of equal neighbours, but the stable sort left the wanted entry
    // last in its group. Reversing turns a1, a2, b into b, a2, a1; a1 is dropped, and the second
    // reversal gives a2, b.
    std::reverse(now_on_site.begin(), now_on_site.end());
    now_on_site.erase(std::unique(now_on_site.begin(), now_on_site.end(), same_path),
                      now_on_site.end());
    std::reverse(now_on_site.begin(), now_on_site.end());
    std::vector<std::string_view> gone;
    for (std::size_t j = 0; j < plan.to_delete.size() && j < deleted.size(); ++j) {
        if (deleted[j]) gone.push_back(plan.to_delete[j].path);
    }
    // The binary search in is_gone needs this order.
    std::sort(gone.begin(), gone.end());
    const auto is_gone = [&gone](const std::string& path) {
        return std::binary_search(gone.begin(), gone.end(), std::string_view(path));
    };

    std::vector<RecordEntry> sorted_copy;
    // Points at the previous entries themselves when they are in order, so they are copied only
    // when they need sorting. Without a previous record it stays on the empty copy, and the merge
    // yields just the new entries.
    const std::vector<RecordEntry>* before_list = &sorted_copy;
    if (previous && std::is_sorted(previous->files.begin(), previous->files.end(), by_path)) {
        before_list = &previous->files;
    } else if (previous) {
        sorted_copy = previous->files;
        std::sort(sorted_copy.begin(), sorted_copy.end(), by_path);
    }
    const std::vector<RecordEntry>& before = *before_list;
    // The run stays empty here, and PublishRecordText writes no "run" line until one is set.
    PublishRecord record;
    record.files.reserve(before.size() + now_on_site.size());
    auto old = before.begin();
    for (RecordEntry& entry : now_on_site) {
        // Old entries that sort before the new one have no replacement, so they stay unless their
        // deletion succeeded.
        for (; old != before.end() && old->path < entry.path; ++old) {
            if (!is_gone(old->path)) record.files.push_back(*old);
        }
        if (old != before.end() && old->path == entry.path) ++old;  // replaced
        // Moved from last, because the comparisons above still read entry.path.
        record.files.push_back(std::move(entry));
    }
    // Handles the old entries after the last new one, which is the whole old list when nothing was
    // published.
    for (; old != before.end(); ++old) {
        if (!is_gone(old->path)) record.files.push_back(*old);
    }
    return record;
}

}  // namespace vellumark::website
