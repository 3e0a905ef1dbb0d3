// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/publish_record.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "website/model/content_hash.h"
#include "website/model/percent_bytes.h"

namespace vellumark::website {
namespace {

// A record nests three deep (object, array, entry). The JSON parser recurses for every level,
// so a hostile "[[[[..." would exhaust the stack before it could be refused: counted first.
constexpr int kMostNesting = 8;

bool NestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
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
    if (!IsSiteRelativePath(*bytes, fault)) {
        problem = where + ": the path " + fault;
        return std::nullopt;
    }
    entry.path = *bytes;
    entry.size = size->get<std::uint64_t>();
    entry.hash = hash->get<std::string>();
    if (!IsContentHash(entry.hash)) {
        problem = where + ": \"blake2b\" is not 64 lower-case hex digits";
        return std::nullopt;
    }
    return entry;
}

}  // namespace

std::optional<PublishRecord> ParsePublishRecord(std::string_view text, std::string& problem) {
    if (text.size() > kMaxPublishRecordBytes) {
        problem = "is longer than " + std::to_string(kMaxPublishRecordBytes) + " bytes";
        return std::nullopt;
    }
    if (NestsDeeperThan(text, kMostNesting)) {
        problem = "is nested deeper than a record is";
        return std::nullopt;
    }
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        problem = "is not JSON";
        return std::nullopt;
    }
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
    const auto files = json.find("files");
    if (files == json.end() || !files->is_array()) {
        problem = "has no \"files\" list";
        return std::nullopt;
    }
    PublishRecord record;
    record.files.reserve(files->size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(files->size());
    for (std::size_t i = 0; i < files->size(); ++i) {
        std::optional<RecordEntry> entry = ReadEntry((*files)[i], i, problem);
        if (!entry) return std::nullopt;
        record.files.push_back(std::move(*entry));
    }
    // Views into the entries, which no longer move.
    for (const RecordEntry& entry : record.files) {
        if (!seen.insert(entry.path).second) {
            problem = "lists the path \"" + EncodePathBytes(entry.path) + "\" twice";
            return std::nullopt;
        }
    }
    std::sort(record.files.begin(), record.files.end(),
              [](const RecordEntry& a, const RecordEntry& b) { return a.path < b.path; });
    return record;
}

std::string PublishRecordText(const PublishRecord& record) {
    std::vector<const RecordEntry*> sorted;
    sorted.reserve(record.files.size());
    for (const RecordEntry& entry : record.files)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const RecordEntry* a, const RecordEntry* b) { return a->path < b->path; });
    // Encoded paths and hex hashes hold nothing JSON escapes: written as they stand.
    std::string text =
        "{\n  \"format\": " + std::to_string(kPublishRecordFormat) + ",\n  \"files\": [";
    const char* separator = "\n";
    for (const RecordEntry* entry : sorted) {
        text.append(separator)
            .append("    {\"path\": \"")
            .append(EncodePathBytes(entry->path))
            .append("\", \"size\": ")
            .append(std::to_string(entry->size))
            .append(", \"blake2b\": \"")
            .append(entry->hash)
            .append("\"}");
        separator = ",\n";
    }
    text.append(sorted.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return text;
}

}  // namespace vellumark::website
