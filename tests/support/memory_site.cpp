// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/memory_site.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tests/support/file_contents.h"

namespace vellumark::testing_support {

using website::SiteFailed;
using website::SiteFailure;
using website::SiteOk;
using website::SiteResult;

// Plays a remote site out of a map of paths to bytes, a set of folders and a log, all in one
// MemorySiteState that several MemorySite objects may share. Operations lock the state's mutex,
// ask FaultFor whether the test wants a failure, and then read or change the maps. Both kinds of
// upload end in Store, which also imitates a broken transfer. The mutex is not recursive, so this
// method must not be called by a thread that already holds it.
std::vector<std::string> MemorySiteState::LogStartingWith(const std::string& start) {
    const std::lock_guard lock(mutex);
    std::vector<std::string> found;
    for (const std::string& line : log) {
        if (line.starts_with(start)) found.push_back(line);
    }
    return found;
}

MemorySite::MemorySite(std::shared_ptr<MemorySiteState> state) : state_(std::move(state)) {}

// An empty fault function means that nothing fails. The function runs with the mutex held, so it
// must not call LogStartingWith or use a MemorySite on the same state, or it would deadlock.
SiteResult MemorySite::FaultFor(SiteOperation operation, const std::string& path) {
    if (!state_->fault) return SiteOk();
    return state_->fault(operation, path);
}

SiteResult MemorySite::Open() {
    const std::lock_guard lock(state_->mutex);
    // Counted and logged before the fault is asked for, so failed attempts to connect show up as
    // well.
    ++state_->connections_opened;
    state_->log.emplace_back("open");
    return FaultFor(SiteOperation::kOpen, "");
}

SiteResult MemorySite::MakeFolders(const std::string& folder) {
    const std::lock_guard lock(state_->mutex);
    if (SiteResult fault = FaultFor(SiteOperation::kMakeFolders, folder); !fault.ok()) return fault;
    state_->log.push_back("mkdir " + folder);
    // Adds each parent before the folder itself: "a/b/c" puts in "a" and "a/b" here, then "a/b/c"
    // below. Folders already there are left alone by the set.
    for (std::size_t slash = folder.find('/'); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        state_->folders.insert(folder.substr(0, slash));
    }
    state_->folders.insert(folder);
    return SiteOk();
}

SiteResult MemorySite::SizeOf(const std::string& path, std::optional<std::uint64_t>& size) {
    const std::lock_guard lock(state_->mutex);
    if (SiteResult fault = FaultFor(SiteOperation::kSizeOf, path); !fault.ok()) return fault;
    const auto found = state_->files.find(path);
    // A missing file is an answer, not a failure: the result is ok and size is empty.
    size = found == state_->files.end() ? std::nullopt : std::optional(found->second.size());
    return SiteOk();
}

// Call with the mutex held; `sent` is called under it too.
SiteResult MemorySite::Store(std::string_view bytes, const std::string& path,
                             std::uint64_t resume_from, const website::SentBytes& sent) {
    // The offset is capped because substr throws when it lies beyond the end; resuming past the
    // end leaves nothing to send.
    const std::string_view rest = bytes.substr(std::min<std::size_t>(resume_from, bytes.size()));
    std::string& stored = state_->files[path];
    // Drops whatever was stored beyond the resume point, but never pads a shorter file.
    stored.resize(std::min<std::size_t>(stored.size(), resume_from));
    if (SiteResult fault = FaultFor(SiteOperation::kUpload, path); !fault.ok()) {
        // Uploading 10 bytes from offset 4 leaves 6 to send: a fault keeps the first 4, adds 3 and
        // reports 3, so 7 are stored. A later SizeOf then tells where to resume.
        stored.append(rest.substr(0, rest.size() / 2));
        if (sent) sent(rest.size() / 2);
        return fault;
    }
    stored.append(rest);
    if (sent) sent(rest.size());
    return SiteOk();
}

SiteResult MemorySite::Upload(const std::string& local_path, const std::string& path,
                              std::uint64_t resume_from, const website::SentBytes& sent) {
    const std::optional<std::string> bytes = ReadWholeFile(local_path);
    const std::lock_guard lock(state_->mutex);
    state_->log.push_back("upload " + path + "@" + std::to_string(resume_from));
    // An unreadable local file is refused before Store runs, so the stored copy stays as it was.
    if (!bytes) return SiteFailed(SiteFailure::kRefused, "cannot read " + local_path);
    return Store(*bytes, path, resume_from, sent);
}

SiteResult MemorySite::UploadBytes(std::string_view bytes, const std::string& path) {
    const std::lock_guard lock(state_->mutex);
    state_->log.push_back("upload " + path + "@0");
    // Two faults can hit this call: kUploadBytes here leaves the stored file untouched, while
    // kUpload inside Store leaves half of the bytes.
    if (SiteResult fault = FaultFor(SiteOperation::kUploadBytes, path); !fault.ok()) return fault;
    return Store(bytes, path, 0, {});
}

SiteResult MemorySite::Replace(const std::string& from, const std::string& to) {
    const std::lock_guard lock(state_->mutex);
    // The fault is given the target path, not the source.
    if (SiteResult fault = FaultFor(SiteOperation::kReplace, to); !fault.ok()) return fault;
    const auto found = state_->files.find(from);
    if (found == state_->files.end()) {
        return SiteFailed(SiteFailure::kRefused, "no such file: " + from);
    }
    state_->log.push_back("replace " + from + " -> " + to);
    // Inserting the target does not invalidate `found`, as map iterators survive insertions. An
    // existing target is overwritten.
    state_->files[to] = std::move(found->second);
    state_->files.erase(from);
    return SiteOk();
}

SiteResult MemorySite::Remove(const std::string& path) {
    const std::lock_guard lock(state_->mutex);
    if (SiteResult fault = FaultFor(SiteOperation::kRemove, path); !fault.ok()) return fault;
    // Logged before the lookup, so removing a missing file leaves an entry although it is refused;
    // Replace logs only once the source is found.
    state_->log.push_back("remove " + path);
    if (state_->files.erase(path) == 0) {
        return SiteFailed(SiteFailure::kRefused, "no such file: " + path);
    }
    return SiteOk();
}

SiteResult MemorySite::List(const std::string& folder, std::vector<website::RemoteEntry>& entries) {
    const std::lock_guard lock(state_->mutex);
    if (SiteResult fault = FaultFor(SiteOperation::kList, folder); !fault.ok()) return fault;
    // The slash keeps "gallery2/x.jpg" out of a listing of "gallery". An empty folder name lists
    // the root.
    const std::string prefix = folder.empty() ? "" : folder + "/";
    entries.clear();
    for (const auto& [path, bytes] : state_->files) {
        if (!path.starts_with(prefix)) continue;
        const std::string name = path.substr(prefix.size());
        // Direct children only: for "gallery", "gallery/a.jpg" is listed as "a.jpg" and
        // "gallery/thumbs/a.jpg" is skipped.
        if (name.find('/') == std::string::npos) entries.push_back({name, bytes.size(), false});
    }
    // Folders come from the set alone; one that exists only as part of a file's path is not
    // listed.
    for (const std::string& path : state_->folders) {
        if (!path.starts_with(prefix)) continue;
        const std::string name = path.substr(prefix.size());
        if (!name.empty() && name.find('/') == std::string::npos) {
            entries.push_back({name, 0, true});
        }
    }
    return SiteOk();
}

SiteResult MemorySite::Download(const std::string& path, std::uint64_t max_bytes,
                                std::string& bytes) {
    const std::lock_guard lock(state_->mutex);
    state_->log.push_back("download " + path);
    if (SiteResult fault = FaultFor(SiteOperation::kDownload, path); !fault.ok()) return fault;
    const auto found = state_->files.find(path);
    if (found == state_->files.end()) {
        return SiteFailed(SiteFailure::kRefused, "no such file: " + path);
    }
    // A file of exactly max_bytes still passes. On failure `bytes` keeps its old content.
    if (found->second.size() > max_bytes) {
        return SiteFailed(SiteFailure::kRefused, path + " is larger than expected");
    }
    bytes = found->second;
    return SiteOk();
}

SiteResult MemorySite::DownloadHead(const std::string& path, std::uint64_t count,
                                    std::string& bytes) {
    const std::lock_guard lock(state_->mutex);
    state_->log.push_back("head " + path);
    if (SiteResult fault = FaultFor(SiteOperation::kDownloadHead, path); !fault.ok()) return fault;
    const auto found = state_->files.find(path);
    if (found == state_->files.end()) {
        return SiteFailed(SiteFailure::kRefused, "no such file: " + path);
    }
    // substr stops at the end of the file, so a file shorter than `count` is returned whole.
    bytes = found->second.substr(0, count);
    return SiteOk();
}

}  // namespace vellumark::testing_support
