// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vellumark::profile {

// Profile (ini) text as people edit it by hand:
//   - "[name]" opens a section; keys before the first section belong to none;
//   - "key=value" is a key; a line without "=" is not; ";" at the start of a line (after
//     blanks) makes it a comment, and there are no comments after a value;
//   - blanks around names, around "=" and around values are dropped, then one pair of double
//     quotes around the value; names match whatever their letter case;
//   - the first of two equal sections is the only one searched, the first of two equal keys
//     wins; CR LF, LF and CR all end a line.
// Values are bytes: nothing is decoded, so text in any encoding comes back as it went in.

// One key and the value to give it.
struct Entry {
    std::string_view key;
    std::string_view value;
};

// The value of `key` in `section`, or nothing when either is missing.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// Every key of one section, read in one pass over the text: Find(key) answers as FindValue
// would on the same text.
class SectionValues {
public:
    std::optional<std::string> Find(std::string_view key) const;

private:
    friend SectionValues ReadSection(std::string_view text, std::string_view section);
    // Keyed by the name in lower case; the first line of each name is kept.
    std::unordered_map<std::string, std::string> values_;
};

SectionValues ReadSection(std::string_view text, std::string_view section);

// Whether a value can be stored: a line holds one key, so a value must not hold a CR or LF.
bool IsStorableValue(std::string_view value);

// `text` with `key` in `section` set to `value`. An existing key's line is replaced in place;
// a new key goes after the last line of its section, a new section at the end. Every other
// byte stays as it was. A value that reading would change (blanks at either end, or quotes at
// both ends) is written inside double quotes, so that it reads back exactly. A value that is
// not storable leaves the text as it was.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

// `text` with every entry written as WithValue would write them one after the other (a key
// given twice gets its last value), in one pass over the text. Entries whose value is not
// storable are left out.
std::string WithValues(std::string_view text, std::string_view section,
                       std::span<const Entry> entries);

// `text` with the keys of `section` made exactly `entries`: each written as WithValues would,
// and every other key line of that section removed (its comments and blank lines stay), also
// the old line of a key whose new value cannot be stored. For a section the program keeps
// whole, such as a list that can shrink. The bytes outside this section stay as they were.
std::string WithOnlyValues(std::string_view text, std::string_view section,
                           std::span<const Entry> entries);

}  // namespace vellumark::profile
