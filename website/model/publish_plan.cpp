// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/publish_plan.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "core/printable_name.h"

namespace vellumark::website {
namespace {

void Add(ChangeTotal& total, std::uint64_t bytes) {
    ++total.count;
    total.bytes += bytes;
}

FileChange CompareWithRecord(const LocalFile& file, const RecordEntry* recorded) {
    if (recorded == nullptr) return FileChange::kNew;
    return recorded->size == file.size && recorded->hash == file.hash ? FileChange::kUnchanged
                                                                      : FileChange::kChanged;
}

FileChange CompareWithListing(const LocalFile& file, const ListedSizes& listed) {
    const auto found = listed.find(file.remote_path);
    if (found == listed.end()) return FileChange::kNew;
    return found->second == file.size ? FileChange::kUnchanged : FileChange::kChanged;
}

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
    while (unit + 1 < std::size(kUnits) && bytes / scale >= 1000) {
        scale *= 1000;
        ++unit;
    }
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
    AppendNames(text, "new: ", files, plan, FileChange::kNew);
    AppendNames(text, "changed: ", files, plan, FileChange::kChanged);
    for (const RecordEntry& entry : plan.to_delete)
        text.append("delete: ").append(PrintableName(entry.path)).append("\n");
    return text;
}

PublishRecord RecordAfterRun(const std::optional<PublishRecord>& previous,
                             const std::vector<LocalFile>& files, const PublishPlan& plan,
                             const std::vector<bool>& published, const std::vector<bool>& deleted) {
    std::unordered_map<std::string, RecordEntry> entries;
    if (previous) {
        entries.reserve(previous->files.size() + files.size());
        for (const RecordEntry& entry : previous->files)
            entries.emplace(entry.path, entry);
    }
    for (std::size_t i = 0; i < files.size() && i < published.size(); ++i) {
        if (!published[i]) continue;
        const LocalFile& file = files[i];
        entries.insert_or_assign(file.remote_path,
                                 RecordEntry{file.remote_path, file.size, file.hash});
    }
    for (std::size_t j = 0; j < plan.to_delete.size() && j < deleted.size(); ++j) {
        if (deleted[j]) entries.erase(plan.to_delete[j].path);
    }
    PublishRecord record;
    record.files.reserve(entries.size());
    for (auto& [path, entry] : entries)
        record.files.push_back(std::move(entry));
    std::sort(record.files.begin(), record.files.end(),
              [](const RecordEntry& a, const RecordEntry& b) { return a.path < b.path; });
    return record;
}

}  // namespace vellumark::website
