// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The record this program keeps at the site's root of what it published: for each file its
// path, size and content hash. A run compares the gallery with it to send only what changed,
// and deletes only files it lists (never one the user put there).
//
//   {
//     "format": 1,
//     "run": "<32 hex digits>",
//     "files": [
//       {"path": "gallery/full/x.jpg", "size": 123, "blake2b": "<64 hex digits>"}
//     ]
//   }
//
// Paths are bytes, but JSON is UTF-8: each is stored with every byte outside
// A-Z a-z 0-9 - . _ ~ / as "%XX", so that any name survives the round trip.
//
// "run" is drawn afresh for every record written and comes first: the first bytes of the file
// tell a later run whether the site still holds the record it last saw, so that it can use its
// own copy instead of reading the whole record again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "website/model/content_hash.h"

namespace vellumark::website {

inline constexpr std::string_view kPublishRecordPath = ".vellumark-published.json";
// The format this version writes; a newer one is refused rather than half understood.
inline constexpr std::uint64_t kPublishRecordFormat = 1;
// A record longer than this is refused (and not downloaded): 100,000 files with paths of up
// to about 500 encoded bytes fit.
inline constexpr std::uint64_t kMaxPublishRecordBytes = 64ULL * 1024 * 1024;
// The start of a record's text that holds its run.
inline constexpr std::size_t kPublishRecordHeadBytes = 64;

struct RecordEntry {
    std::string path;  // bytes, relative to the site's root
    std::uint64_t size = 0;
    ContentHash hash;

    bool operator==(const RecordEntry&) const = default;
};

struct PublishRecord {
    std::vector<RecordEntry> files;  // by path, byte order, no path twice
    std::string run;                 // 32 lower-case hex digits; empty in older records

    bool operator==(const PublishRecord&) const = default;
};

// Reads a record; nothing, with `problem` saying what is wrong, for anything this version did
// not write: too long, not JSON, nested deeper than a record is, a newer or unknown format,
// wrong types, a run that is not 32 lower-case hex digits, a path twice, a path that is empty,
// absolute, holds an empty, "." or ".." part or a control byte or NUL, or a hash that is not 64
// lower-case hex digits.
std::optional<PublishRecord> ParsePublishRecord(std::string_view text, std::string& problem);

// The record's text: the run (when there is one), then the entries sorted by path, one per
// line; the same record always gives the same bytes.
std::string PublishRecordText(const PublishRecord& record);

// A new run: 16 random bytes as lower-case hex.
std::string NewRecordRun();

}  // namespace vellumark::website
