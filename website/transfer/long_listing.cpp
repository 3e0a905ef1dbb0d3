// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/long_listing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vellumark::website {
namespace {

// mode, links, owner, group, size, month, day, time (or year)
constexpr std::size_t kFieldsBeforeName = 8;
// Counted from zero, so this is the fifth field. In a line without the group the month stands here
// and the size one place earlier.
constexpr std::size_t kSizeField = 4;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The empty check is needed because all_of is true for an empty range, which would let a missing
// field pass as a number.
bool IsNumber(std::string_view field) {
    return !field.empty() &&
           std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsMonth(std::string_view field) {
    constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return std::find(kMonths.begin(), kMonths.end(), field) != kMonths.end();
}

// Records where each field ended as well as its text, so that the name can be cut from the line
// itself with its inner spaces intact.
std::optional<RemoteEntry> ParseLine(std::string_view line) {
    std::array<std::string_view, kFieldsBeforeName> fields;
    std::array<std::size_t, kFieldsBeforeName> field_ends{};
    std::size_t at = 0;
    std::size_t found = 0;
    for (; found < kFieldsBeforeName; ++found) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at]))
            ++at;
        if (at == start) break;
        fields[found] = line.substr(start, at - start);
        field_ends[found] = at;
    }
    // Without the group the size is the fourth field and the month the fifth; the usual
    // form always has a number there.
    const bool no_group = found >= kFieldsBeforeName - 1 && IsMonth(fields[kSizeField]) &&
                          IsNumber(fields[kSizeField - 1]);
    // Index of the last field before the name. In "-rw-r--r-- 1 alice 512 Mar 1 12:00 my
    // file.txt", fields[4] is "Mar" and fields[3] is "512", so the name starts after fields[6],
    // even though the loop also took "my" as the eighth field.
    const std::size_t name_after = no_group ? kFieldsBeforeName - 2 : kFieldsBeforeName - 1;
    // A line such as "total 8" yields two fields and ends here.
    if (found <= name_after) return std::nullopt;
    const std::size_t name_start = field_ends[name_after] + 1;  // one space, then the name
    // A line that ends with its last field puts name_start one past the end, where substr would
    // throw.
    if (name_start >= line.size()) return std::nullopt;
    std::string_view name = line.substr(name_start);
    const char kind = fields[0].front();
    if (kind == 'l') {
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    if (name.empty() || name == "." || name == "..") return std::nullopt;

    RemoteEntry entry;
    entry.name = std::string(name);
    entry.is_folder = kind == 'd';
    const std::string_view size = fields[no_group ? kSizeField - 1 : kSizeField];
    std::uint64_t bytes = 0;
    const auto [stop, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
    // A size that is not all digits, or overflows 64 bits, stays 0 and the entry is still listed.
    if (error == std::errc() && stop == size.data() + size.size()) entry.size = bytes;
    return entry;
}

}  // namespace

std::vector<RemoteEntry> ParseLongListing(std::string_view listing) {
    std::vector<RemoteEntry> entries;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        // Without this the '\r' of a CRLF line would become part of the name.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::optional<RemoteEntry> entry = ParseLine(line))
            entries.push_back(std::move(*entry));
        start = end + 1;
    }
    return entries;
}

}  // namespace vellumark::website
