// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/run/site_record.h"

#include <utility>

#include "core/atomic_file.h"
#include "core/read_file.h"
#include "website/model/content_hash.h"

namespace vellumark::website {
namespace {

// Reads and writes a site's publish record, with a local copy that can save the full download.
// Reading asks the server for the record's size first, then compares the copy's size and opening
// bytes with the server's; a mismatch falls through to the full download, which renews the copy.
// Writing uploads, renames and only then renews the copy, so a failed upload or rename leaves the
// old copy as it was.
const std::string kRecordPath(kPublishRecordPath);

// substr stops at the end of the text, so a record shorter than the head is compared whole.
std::string_view HeadOf(std::string_view text) {
    return text.substr(0, kPublishRecordHeadBytes);
}

// The copy's text, when it has exactly `size` bytes.
std::optional<std::string> CopyOfSize(const std::string& copy_path, std::uint64_t size) {
    if (copy_path.empty()) return std::nullopt;
    std::optional<std::string> bytes = ReadRegularFileBytes(copy_path, kMaxPublishRecordBytes);
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
}

// Keeping the copy is a saving, not a duty: a copy that cannot be written costs the next run
// a whole download, nothing more.
void KeepCopy(const std::string& copy_path, std::string_view text, std::string& warning) {
    if (copy_path.empty()) return;
    std::string problem;
    if (!WriteFileAtomically(copy_path, text, problem)) {
        warning = "The copy of the site's record cannot be kept: " + problem + ".";
    }
}

}  // namespace

std::string RecordCopyPath(const std::string& folder, const SiteAddress& site) {
    std::string identity = std::to_string(static_cast<int>(site.protocol));
    for (const std::string* part : {&site.user, &site.host, &site.root}) {
        // The zero byte keeps neighbouring parts apart: user "ab" with host "c" would otherwise
        // hash like user "a" with host "bc", and two sites would share one copy.
        identity.append(1, '\0').append(*part);
    }
    identity.append(1, '\0').append(std::to_string(site.port));
    return folder + "/" + std::string(HashBytes(identity).hex()) + ".json";
}

SiteRecordRead ReadSiteRecord(RemoteSite& site, const std::string& copy_path) {
    SiteRecordRead read;
    std::optional<std::uint64_t> size;
    // A good result without a size also ends here, with neither a record nor a failure set.
    if (read.failed = site.SizeOf(kRecordPath, size); !read.failed.ok() || !size) return read;

    if (const std::optional<std::string> copy = CopyOfSize(copy_path, *size)) {
        std::string head;
        read.failed = site.DownloadHead(kRecordPath, kPublishRecordHeadBytes, head);
        // A refused head read is not final: it goes on to the full download, whose result replaces
        // this one. Other failures end the read.
        if (!read.failed.ok() && read.failed.failure != SiteFailure::kRefused) return read;
        // Parsed only once the head matches. A copy without a run cannot be told apart from
        // another record of the same size.
        std::string problem;
        std::optional<PublishRecord> record;
        if (read.failed.ok() && head == HeadOf(*copy)) record = ParsePublishRecord(*copy, problem);
        if (record && !record->run.empty()) {
            read.record = std::move(record);
            read.from_copy = true;
            return read;
        }
    }

    std::string bytes;
    if (read.failed = site.Download(kRecordPath, kMaxPublishRecordBytes, bytes);
        !read.failed.ok()) {
        if (read.failed.failure == SiteFailure::kRefused) {
            read.warning =
                "The record of the last publish cannot be read (" + read.failed.message + ").";
            // A set `failed` stops the run, so a refusal is cleared and lives on as the warning;
            // the caller then sees no record.
            read.failed = SiteOk();
        }
        return read;
    }
    std::string problem;
    read.record = ParsePublishRecord(bytes, problem);
    if (!read.record) {
        read.warning = "The record of the last publish is not usable: " + problem + ".";
    } else if (!read.record->run.empty()) {
        // A record without a run is not kept, as the check above would turn its copy down on the
        // next read.
        KeepCopy(copy_path, bytes, read.warning);
    }
    return read;
}

SiteResult WriteSiteRecord(RemoteSite& site, PublishRecord record, const std::string& copy_path,
                           std::string& warning) {
    record.run = NewRecordRun();
    const std::string text = PublishRecordText(record);
    // The old list moves into a temporary that is destroyed at the end of this statement, so its
    // memory is free before the upload starts.
    std::exchange(record.files, {});  // the text says it all: 100,000 entries are 10 MB
    const std::string partial = "." + kRecordPath + ".part";
    if (SiteResult sent = site.UploadBytes(text, partial); !sent.ok()) return sent;
    if (SiteResult placed = site.Replace(partial, kRecordPath); !placed.ok()) return placed;
    KeepCopy(copy_path, text, warning);
    return SiteOk();
}

}  // namespace vellumark::website
