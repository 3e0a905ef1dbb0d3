// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/sftp_listing.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vellumark::website {
namespace {

// Turns the text of a folder listing into entries, in the order of its lines. ParseSftpListing
// cuts the text at each '\n', drops one '\r' before it and hands the line to ParseLine, which
// answers nullopt for a line that is not an entry. Such lines are skipped without an error.
constexpr int kFieldsBeforeName = 8;  // mode, links, owner, group, size, month, day, time

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::optional<RemoteEntry> ParseLine(std::string_view line) {
    std::string_view fields[kFieldsBeforeName];
    std::size_t at = 0;
    for (std::string_view& field : fields) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at]))
            ++at;
        if (at == start) return std::nullopt;
        field = line.substr(start, at - start);
    }
    if (at + 1 >= line.size()) return std::nullopt;  // no space and name after the fields
    std::string_view name = line.substr(at + 1);
    const char kind = fields[0].front();
    if (kind == 'l') {
        // Only links are cut at the arrow; a plain file named "a -> b" keeps its whole name.
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    if (name.empty() || name == "." || name == "..") return std::nullopt;

    RemoteEntry entry;
    entry.name = std::string(name);
    entry.is_folder = kind == 'd';
    const std::string_view size = fields[4];
    std::uint64_t bytes = 0;
    const auto [stop, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
    // The number has to fill the field: "12x" stops early and a value over 64 bits is an error,
    // and either leaves the size unset but keeps the entry.
    if (error == std::errc() && stop == size.data() + size.size()) entry.size = bytes;
    return entry;
}

}  // namespace

std::vector<RemoteEntry> ParseSftpListing(std::string_view listing) {
    std::vector<RemoteEntry> entries;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::optional<RemoteEntry> entry = ParseLine(line))
            entries.push_back(std::move(*entry));
        // After a last line with no '\n' this lands one past the end, which ends the loop too.
        start = end + 1;
    }
    return entries;
}

}  // namespace vellumark::website
