// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/pair_names.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "core/path_parts.h"
#include "core/printable_name.h"

namespace vellumark {
namespace {

// Finds the naming pattern that links a list of thumbnails to a list of pictures and reports the
// pairs that break it. CheckPairs reduces both lists to lower-case stems, lets the pairs vote for
// a prefix and suffix, then tests each pair against the winner. The PairCheck it returns keeps
// that prefix and suffix, so NamesCorrespond can test one more pair under the same rule without
// the lists, and DescribeMismatches turns its list into text.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The name without its extension, folded to lower case: "Beach.JPG" gives "beach".
std::string Stem(std::string_view path) {
    std::string_view name = NamePart(path);
    // Only the last extension goes, so "a.b.jpg" gives "a.b". A dot at position 0 is kept: ".jpg"
    // stays whole instead of becoming an empty stem.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    std::string stem(name);
    std::transform(stem.begin(), stem.end(), stem.begin(), FoldAscii);
    return stem;
}

using Decoration = std::pair<std::string, std::string>;

// The prefix and suffix a thumbnail's stem adds around its picture's stem, when it holds it.
bool FindDecoration(const std::string& thumbnail, const std::string& picture,
                    Decoration& decoration) {
    // An empty stem would be found at position 0 of any thumbnail, and the whole thumbnail name
    // would then be voted for as a suffix.
    if (picture.empty()) return false;
    // The first occurrence decides: "t_beach_thumb" holds "beach" at 2, which gives "t_" and
    // "_thumb".
    const auto at = thumbnail.find(picture);
    if (at == std::string::npos) return false;
    decoration = {thumbnail.substr(0, at), thumbnail.substr(at + picture.size())};
    return true;
}

bool Corresponds(const Decoration& decoration, const std::string& thumbnail,
                 const std::string& picture) {
    const auto& [prefix, suffix] = decoration;
    // The length test keeps the three parts from overlapping: with prefix "ab", suffix "ba" and an
    // empty picture stem, "aba" passes the other tests but is one character short.
    return thumbnail.size() == prefix.size() + picture.size() + suffix.size() &&
           thumbnail.starts_with(prefix) && thumbnail.ends_with(suffix) &&
           thumbnail.compare(prefix.size(), picture.size(), picture) == 0;
}

}  // namespace

PairCheck CheckPairs(const FileList& thumbnails, const FileList& pictures, std::size_t max_listed) {
    const std::size_t paired = std::min(thumbnails.size(), pictures.size());
    std::vector<std::string> thumbnail_stems;
    std::vector<std::string> picture_stems;
    thumbnail_stems.reserve(paired);
    picture_stems.reserve(paired);
    for (std::size_t i = 0; i < paired; ++i) {
        thumbnail_stems.push_back(Stem(thumbnails[i]));
        picture_stems.push_back(Stem(pictures[i]));
    }

    // Each pair votes for the decoration it shows; the bare names win a tie.
    std::map<Decoration, std::size_t> votes;
    for (std::size_t i = 0; i < paired; ++i) {
        Decoration decoration;
        if (FindDecoration(thumbnail_stems[i], picture_stems[i], decoration)) ++votes[decoration];
    }
    // Starts as the empty decoration with no votes. If no thumbnail holds its picture's stem, it
    // stays so, and only equal stems correspond.
    Decoration chosen;
    std::size_t best = 0;
    for (const auto& [decoration, count] : votes) {
        // With two votes each for "_small" and "t_", the two added characters beat the six. When
        // the lengths tie as well, the first in the map's order stays, so the result does not
        // depend on the order of the pairs.
        const bool shorter = decoration.first.size() + decoration.second.size() <
                             chosen.first.size() + chosen.second.size();
        if (count > best || (count == best && shorter)) {
            chosen = decoration;
            best = count;
        }
    }

    PairCheck check;
    const auto add = [&](std::size_t index, std::string_view thumbnail, std::string_view picture) {
        // Counted even when the list is full: DescribeMismatches gets its "more" figure from the
        // difference.
        ++check.mismatch_count;
        if (check.mismatches.size() < max_listed)
            check.mismatches.push_back({index, std::string(thumbnail), std::string(picture)});
    };
    for (std::size_t i = 0; i < paired; ++i) {
        if (!Corresponds(chosen, thumbnail_stems[i], picture_stems[i]))
            add(i, NamePart(thumbnails[i]), NamePart(pictures[i]));
    }
    for (std::size_t i = paired; i < thumbnails.size(); ++i)
        add(i, NamePart(thumbnails[i]), "");
    for (std::size_t i = paired; i < pictures.size(); ++i)
        add(i, "", NamePart(pictures[i]));
    // Moved out only now, since the tests above still read `chosen`.
    check.thumbnail_prefix = std::move(chosen.first);
    check.thumbnail_suffix = std::move(chosen.second);
    return check;
}

std::string DescribeMismatches(const PairCheck& check) {
    std::string text;
    const auto describe = [](std::string_view name) {
        return name.empty() ? std::string("(none)") : PrintableName(name);
    };
    for (const PairMismatch& mismatch : check.mismatches) {
        // Pairs are counted from 1, as the user counts pictures.
        text += "pair " + std::to_string(mismatch.index + 1) + ": thumbnail " +
                describe(mismatch.thumbnail_name) + ", picture " + describe(mismatch.picture_name) +
                "\n";
    }
    if (check.mismatch_count > check.mismatches.size())
        text +=
            "... and " + std::to_string(check.mismatch_count - check.mismatches.size()) + " more\n";
    return text;
}

bool NamesCorrespond(const PairCheck& check, const std::string& thumbnail_path,
                     const std::string& picture_path) {
    return Corresponds({check.thumbnail_prefix, check.thumbnail_suffix}, Stem(thumbnail_path),
                       Stem(picture_path));
}

}  // namespace vellumark
