// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/mlsd_listing.h"

#include <cctype>
#include <charconv>
#include <string>

namespace vellumark::website {

namespace {

// Fact names are case-insensitive ("Type", "type").
bool SameFactName(std::string_view fact, std::string_view name) {
    if (fact.size() != name.size()) return false;
    for (std::size_t i = 0; i < fact.size(); ++i) {
        // Only `fact` is lowered, so `name` must be given in lower case. The cast is needed
        // because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(fact[i])) != name[i]) return false;
    }
    return true;
}

bool SameValue(std::string_view value, std::string_view expected) {
    return SameFactName(value, expected);
}

// kSkip drops one line, while kBroken makes ParseMlsdListing give up the whole listing.
enum class LineKind { kSkip, kEntry, kBroken };

// Fills `entry` while it reads, so its contents count only when kEntry comes back.
// "type=file;size=120; a b.txt" gives the name "a b.txt", size 120 and no folder.
LineKind ReadLine(std::string_view line, RemoteEntry& entry) {
    // The facts end at the first space; the name is everything after it, spaces and all.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 1 == line.size()) return LineKind::kBroken;
    std::string_view facts = line.substr(0, space);
    entry.name = std::string(line.substr(space + 1));
    // Stays empty until a type fact is read, which tells a missing type from a file.
    std::optional<bool> folder;
    bool size_known = false;
    while (!facts.empty()) {
        const std::size_t end = facts.find(';');
        // Every fact, the last one included, must end with ';', so the facts "type=dir" alone are
        // broken.
        if (end == std::string_view::npos) return LineKind::kBroken;
        const std::string_view fact = facts.substr(0, end);
        facts.remove_prefix(end + 1);
        const std::size_t equals = fact.find('=');
        if (equals == std::string_view::npos) return LineKind::kBroken;
        const std::string_view name = fact.substr(0, equals);
        const std::string_view value = fact.substr(equals + 1);
        if (SameFactName(name, "type")) {
            if (SameValue(value, "file")) {
                folder = false;
            } else if (SameValue(value, "dir")) {
                folder = true;
            } else {
                return LineKind::kSkip;  // cdir, pdir, links and device files
            }
        } else if (SameFactName(name, "size")) {
            // The whole value must be a number that fits 64 bits: "", "12x" and "-1" are all
            // broken. Facts other than type and size are passed over.
            const auto [rest, error] =
                std::from_chars(value.data(), value.data() + value.size(), entry.size);
            if (error != std::errc() || rest != value.data() + value.size())
                return LineKind::kBroken;
            size_known = true;
        }
    }
    if (!folder) return LineKind::kBroken;
    // A file must state its size; a folder need not, and any size it does state is replaced by 0
    // below.
    if (!*folder && !size_known) return LineKind::kBroken;
    entry.is_folder = *folder;
    if (entry.is_folder) entry.size = 0;
    if (entry.name == "." || entry.name == "..") return LineKind::kSkip;
    return LineKind::kEntry;
}

}  // namespace

std::optional<std::vector<RemoteEntry>> ParseMlsdListing(std::string_view listing) {
    std::vector<RemoteEntry> entries;
    while (!listing.empty()) {
        std::size_t end = listing.find('\n');
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(0, end);
        // A last line without '\n' has no separator to remove, and end + 1 would run past the
        // view.
        listing.remove_prefix(end == listing.size() ? end : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        // A new entry for each line, so that no size carries over from the line before.
        RemoteEntry entry;
        switch (ReadLine(line, entry)) {
            case LineKind::kEntry:
                entries.push_back(std::move(entry));
                break;
            case LineKind::kSkip:
                break;
            case LineKind::kBroken:
                return std::nullopt;
        }
    }
    return entries;
}

}  // namespace vellumark::website
