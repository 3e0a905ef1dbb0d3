#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumark::profile {

// Profile (ini) text as people edit it by hand:
//   - "[name]" opens a section; keys before the first section belong to none;
//   - "key=value" is a key; a line without "=" is not; ";" at the start of a line (after
//     blanks) makes it a comment, and there are no comments after a value;
//   - blanks around names, around "=" and around values are dropped, then one pair of double
//     quotes around the value; names match whatever their letter case;
//   - the first of two equal sections is the only one searched, the first of two equal keys
//     wins; CR LF, LF and CR all end a line.

// The value of `key` in `section`, or nothing when either is missing.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// `text` with `key` in `section` set to `value`. An existing key's line is replaced in place;
// a new key goes after the last line of its section, a new section at the end. Every other
// byte stays as it was. A value that reading would change (blanks at either end, or quotes at
// both ends) is written inside double quotes, so that it reads back exactly.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace vellumark::profile
