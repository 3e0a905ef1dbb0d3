// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/publish_record.h"

#include <sodium.h>
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>

#include "website/model/content_hash.h"
#include "website/model/percent_bytes.h"

namespace vellumark::website {
namespace {

// A record nests three deep (object, array, entry). The JSON parser recurses for every level,
// so a hostile "[[[[..." would exhaust the stack before it could be refused: counted first.
constexpr int kMostNesting = 8;
// Written as hex, two digits a byte, a run takes 32 characters; the check and the buffer below
// both use twice this number.
constexpr std::size_t kRunBytes = 16;

// Upper-case digits are refused, in keeping with the lower-case hex that NewRecordRun produces.
// The length test also rules out empty text, for which all_of alone would be true.
bool IsRun(std::string_view text) {
    return text.size() == 2 * kRunBytes && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Scans once without recursion and stops at the first bracket past the limit: with a limit of 8,
// the ninth one open at the same time. Whether brackets pair up correctly is left to the parser.
bool NestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Steps over the escaped character, so that \" does not end the string. Otherwise
                // brackets inside strings would be counted, or real ones missed.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The index counts from 0 and the message from 1, so index 0 is reported as "entry 1". Whenever
// nothing is returned, problem has been set, which EntryCollector relies on to stop reading
// entries.
std::optional<RecordEntry> ReadEntry(const nlohmann::json& item, std::size_t index,
                                     std::string& problem) {
    const std::string where = "entry " + std::to_string(index + 1);
    if (!item.is_object()) {
        problem = where + " is not an object";
        return std::nullopt;
    }
    const auto path = item.find("path");
    const auto size = item.find("size");
    const auto hash = item.find("blake2b");
    // These type checks must come before the get_ref and get calls below, which throw on a value
    // of another type. A size of -1 or 2.5 is not an unsigned number and is refused here.
    if (path == item.end() || !path->is_string() || size == item.end() ||
        !size->is_number_unsigned() || hash == item.end() || !hash->is_string()) {
        problem = where +
                  " needs \"path\" (text), \"size\" (a whole number from 0) and "
                  "\"blake2b\" (text)";
        return std::nullopt;
    }
    RecordEntry entry;
    const std::optional<std::string> bytes = DecodePathBytes(path->get_ref<const std::string&>());
    std::string fault;
    if (!bytes) {
        problem = where + ": the path holds characters that should have been %-encoded";
        return std::nullopt;
    }
    // Runs on the decoded bytes, so an escaped spelling cannot slip past: "%2E%2E" has become ".."
    // by now and is refused, as is "%00" as a control byte.
    if (!IsSiteRelativePath(*bytes, fault)) {
        problem = where + ": the path " + fault;
        return std::nullopt;
    }
    entry.path = *bytes;
    entry.size = size->get<std::uint64_t>();
    const std::optional<ContentHash> content =
        ContentHash::FromHex(hash->get_ref<const std::string&>());
    if (!content) {
        problem = where + ": \"blake2b\" is not 64 lower-case hex digits";
        return std::nullopt;
    }
    entry.hash = *content;
    return entry;
}

// Turns the entries of the "files" list into RecordEntry while the parser reads them, and
// drops them from the document: a parsed JSON entry takes several times the memory of the
// entry, and a record may list 100,000 files. The first entry that is wrong is kept as the
// problem. Depths are nlohmann's: the keys of the top object are at 1, the list's items at 2.
struct EntryCollector {
    // The latest key of the top object, which tells the "files" array from other arrays at the
    // same depth.
    std::string top_key;
    bool in_files = false;
    // Counts refused items too, so that a message names the item's place in the list.
    std::size_t index = 0;
    std::vector<RecordEntry> entries;
    // Empty while every entry so far was good; once set, later items are still counted and dropped
    // but no longer read.
    std::string problem;

    // The parser calls this for each event, and a false result drops the value from the document.
    // Everything outside the items of "files" is kept, because ParsePublishRecord looks up the
    // other keys afterwards.
    bool Keep(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (depth == 1 && event == Event::key) {
            top_key = parsed.get<std::string>();
        } else if (depth == 1 && event == Event::array_start && top_key == "files") {
            // A later "files" replaces an earlier one, as it does in the parsed document.
            in_files = true;
            index = 0;
            entries.clear();
            problem.clear();
        } else if (depth == 1 && event == Event::array_end) {
            in_files = false;
        } else if (in_files && depth == 2 &&
                   (event == Event::object_end || event == Event::array_end ||
                    event == Event::value)) {
            if (problem.empty()) {
                std::optional<RecordEntry> entry = ReadEntry(parsed, index, problem);
                if (entry) entries.push_back(std::move(*entry));
            }
            ++index;
            // Drops the item whether it was good or not. The "files" array itself stays in the
            // document, empty, and so still passes the later test that it is a list.
            return false;
        }
        return true;
    }
};

}  // namespace

// The order of the checks matters. Length and nesting are tested before the parser sees the text,
// and the format before any fault in the entries is reported, so that a record of a newer format
// gets the message about its version and not one about an entry it lays out differently.
std::optional<PublishRecord> ParsePublishRecord(std::string_view text, std::string& problem) {
    if (text.size() > kMaxPublishRecordBytes) {
        problem = "is longer than " + std::to_string(kMaxPublishRecordBytes) + " bytes";
        return std::nullopt;
    }
    if (NestsDeeperThan(text, kMostNesting)) {
        problem = "is nested deeper than a record is";
        return std::nullopt;
    }
    EntryCollector collector;
    // The false at the end makes the parser return a discarded value for bad JSON instead of
    // throwing. The lambda refers to the collector, so what it gathers stays available here after
    // parsing.
    const nlohmann::json json = nlohmann::json::parse(
        text,
        [&collector](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
            return collector.Keep(depth, event, parsed);
        },
        false);
    if (json.is_discarded()) {
        problem = "is not JSON";
        return std::nullopt;
    }
    // A top-level value that is not an object takes the same path as a missing "format" and gets
    // the same message.
    const auto format = json.is_object() ? json.find("format") : json.end();
    if (format == json.end() || !format->is_number_unsigned() ||
        format->get<std::uint64_t>() == 0) {
        problem = "has no \"format\" number";
        return std::nullopt;
    }
    if (format->get<std::uint64_t>() > kPublishRecordFormat) {
        problem = "was written by a newer version of this program (format " +
                  std::to_string(format->get<std::uint64_t>()) + ")";
        return std::nullopt;
    }
    PublishRecord record;
    // A missing run is accepted and leaves record.run empty; one that is present must be well
    // formed.
    if (const auto run = json.find("run"); run != json.end()) {
        if (!run->is_string() || !IsRun(run->get_ref<const std::string&>())) {
            problem = "has a \"run\" that is not " + std::to_string(2 * kRunBytes) +
                      " lower-case hex digits";
            return std::nullopt;
        }
        record.run = run->get<std::string>();
    }
    // Only the presence and type of the list are tested here, since its items have already gone to
    // the collector.
    const auto files = json.find("files");
    if (files == json.end() || !files->is_array()) {
        problem = "has no \"files\" list";
        return std::nullopt;
    }
    if (!collector.problem.empty()) {
        problem = std::move(collector.problem);
        return std::nullopt;
    }
    record.files = std::move(collector.entries);
    std::unordered_set<std::string_view> seen;
    seen.reserve(record.files.size());
    // Views into the entries, which no longer move.
    for (const RecordEntry& entry : record.files) {
        if (!seen.insert(entry.path).second) {
            problem = "lists the path \"" + EncodePathBytes(entry.path) + "\" twice";
            return std::nullopt;
        }
    }
    // Sorting moves the strings that the views in seen refer to, so it has to follow the last
    // lookup. RecordAfterRun can then merge these entries without a sorted copy.
    std::sort(record.files.begin(), record.files.end(),
              [](const RecordEntry& a, const RecordEntry& b) { return a.path < b.path; });
    return record;
}

std::string PublishRecordText(const PublishRecord& record) {
    // Sorting pointers leaves the caller's record untouched and avoids copying its entries.
    std::vector<const RecordEntry*> sorted;
    sorted.reserve(record.files.size());
    for (const RecordEntry& entry : record.files)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const RecordEntry* a, const RecordEntry* b) { return a->path < b->path; });
    // Encoded paths and hex hashes hold nothing JSON escapes: written as they stand.
    std::string text = "{\n  \"format\": " + std::to_string(kPublishRecordFormat) + ",\n";
    // The run must stay this close to the start to fit in kPublishRecordHeadBytes: the text before
    // its digits takes 27 bytes, so the 32 digits end at byte 59 of 64.
    if (!record.run.empty()) text.append("  \"run\": \"").append(record.run).append("\",\n");
    text.append("  \"files\": [");
    // Written before each entry, and changed to ",\n" after the first, so that no comma follows
    // the last one, which JSON would not allow.
    const char* separator = "\n";
    for (const RecordEntry* entry : sorted) {
        text.append(separator)
            .append("    {\"path\": \"")
            .append(EncodePathBytes(entry->path))
            .append("\", \"size\": ")
            .append(std::to_string(entry->size))
            .append(", \"blake2b\": \"")
            .append(entry->hash.hex())
            .append("\"}");
        separator = ",\n";
    }
    // Without entries the bracket closes on the same line, giving "files": [].
    text.append(sorted.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return text;
}

std::string NewRecordRun() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    std::array<unsigned char, kRunBytes> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // One more than the 32 digits, for the NUL that sodium_bin2hex writes at the end; the returned
    // string is built up to that NUL.
    std::array<char, 2 * kRunBytes + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return hex.data();
}

}  // namespace vellumark::website
