// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a run sends and deletes: each file of the gallery is new, changed or unchanged by its
// bytes, compared with the record of the previous run (by content hash), or, when the site
// holds no readable record, with the sizes the server lists. A changed time stamp alone
// changes nothing. Only files the previous record lists are ever deleted.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "website/model/content_hash.h"
#include "website/model/publish_record.h"

namespace vellumark::website {

// A file of the gallery as the plan sees it.
struct LocalFile {
    std::string remote_path;
    std::uint64_t size = 0;
    ContentHash hash;
};

// The sizes of the files on the site by remote path, from listing its folders.
using ListedSizes = std::unordered_map<std::string, std::uint64_t>;

enum class FileChange { kNew, kChanged, kUnchanged };

struct ChangeTotal {
    std::size_t count = 0;
    std::uint64_t bytes = 0;
};

struct PublishPlan {
    std::vector<FileChange> changes;     // one per local file, in their order
    std::vector<RecordEntry> to_delete;  // by path
    bool compared_by_size = false;       // no readable record: the listed sizes decided
    ChangeTotal new_files;
    ChangeTotal changed;
    ChangeTotal unchanged;
    ChangeTotal deleted;
};

// Plans a run. `previous` is the record read from the site, or nothing when there was none or
// it could not be read; then `listed` decides, and nothing is deleted. With `delete_missing`,
// the files `previous` lists that are not among `files` are to be deleted. Remote paths of
// `files` are distinct. Linear in the number of files.
PublishPlan MakePublishPlan(const std::vector<LocalFile>& files,
                            const std::optional<PublishRecord>& previous, const ListedSizes& listed,
                            bool delete_missing);

// For --dry-run: "3 new (2.1 MB), 1 changed (0.4 MB), 0 to delete, 497 unchanged", a line
// saying so when listed sizes decided, and with `verbose` the names of the files to send and
// to delete (escaped for a terminal). Lines end in "\n".
std::string PlanSummary(const PublishPlan& plan, const std::vector<LocalFile>& files, bool verbose);

// "512 bytes", "4.1 kB", "2.1 MB", "1.3 GB" (powers of 1000, one decimal).
std::string SizeText(std::uint64_t bytes);

// The record to write after a run: `previous`'s entries, with those of the files now on the
// site (`published[i]` for files[i]: sent, or unchanged) set to their new size and hash, and
// those of the deletions that succeeded (`deleted[j]` for plan.to_delete[j]) removed. A file
// whose sending failed keeps its previous entry, or gets none: it is sent again next time and
// never claimed.
PublishRecord RecordAfterRun(const std::optional<PublishRecord>& previous,
                             const std::vector<LocalFile>& files, const PublishPlan& plan,
                             const std::vector<bool>& published, const std::vector<bool>& deleted);

}  // namespace vellumark::website
