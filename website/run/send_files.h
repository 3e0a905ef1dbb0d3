// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "website/model/content_hash.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website {

// One file to put on the site.
struct UploadItem {
    std::string local_path;
    std::string remote_path;  // below the site's root
    std::uint64_t size = 0;
    ContentHash hash;  // names the partial copy, so a resumed copy only ever continues the
                       // same bytes
    // The file of the stage before that must have arrived first (the picture a thumbnail
    // shows); the item is held back, and named as failed, when it did not.
    std::optional<std::size_t> needs;
    // Every file of the stages before must have arrived first (the page, which shows them all).
    bool needs_all_before = false;
};

// What a run sends, in order: each stage is finished before the next starts (pictures, then
// thumbnails, then the page), so a visitor never sees a thumbnail whose picture is missing.
struct SendWork {
    std::vector<std::vector<UploadItem>> stages;
    std::vector<std::string> removals;  // removed after every stage is sent
};

struct SendOptions {
    int parallel = 4;  // connections at once
    int tries = 3;     // per file, for a dropped connection or a stall
    // Waits between tries: the n-th retry waits backoff * 2^(n-1). Returns early on cancel.
    std::chrono::milliseconds backoff{1000};
};

// Progress so far, for a bar: called from the sending threads, one call at a time.
struct SendProgress {
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
};
using SendProgressReport = std::function<void(const SendProgress&)>;

enum class FileOutcome { kSent, kFailed, kNotTried };

struct SendReport {
    // Per stage and item, how it ended; then per removal.
    std::vector<std::vector<FileOutcome>> stage_outcomes;
    std::vector<FileOutcome> removal_outcomes;
    // Every failure in the user's words, naming the file.
    std::vector<std::string> failures;
    // Set when the whole run stopped: the server is not trusted, the login was refused, or the
    // user cancelled. Files not yet tried are kNotTried.
    SiteResult stopped_by;
};

using SiteFactory = std::function<std::unique_ptr<RemoteSite>()>;
using Sleeper = std::function<void(std::chrono::milliseconds, const std::atomic<bool>& cancel)>;

// The name under which a file is sent before it is renamed into place: hidden, in the same
// folder (a rename never crosses folders) and named after the content.
std::string PartialName(const UploadItem& item);

// Sends the work over up to options.parallel connections made by `make_site` and opened here.
// Each file goes to its partial name first and is renamed into place whole; a dropped
// connection is retried on a new connection, continuing the partial copy. `sleep` waits
// between tries (tests pass one that does not).
SendReport SendFiles(const SendWork& work, const SiteFactory& make_site, const SendOptions& options,
                     const std::atomic<bool>& cancel, const SendProgressReport& progress,
                     const Sleeper& sleep);

// Waits for the time or until cancel is set, whichever is first.
void SleepUnlessCancelled(std::chrono::milliseconds time, const std::atomic<bool>& cancel);

}  // namespace vellumark::website
