// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumark::website {

// Paths as ASCII text for the files this program writes (the record, the hash cache): every
// byte outside A-Z a-z 0-9 - . _ ~ / as "%XX" (upper-case hex), so that any name, UTF-8 or
// not, survives the round trip.
std::string EncodePathBytes(std::string_view bytes);

// The bytes of a text that EncodePathBytes could have written: "%XX" in either letter case
// decoded, every other character one of the kept ones. Nothing for any other text.
std::optional<std::string> DecodePathBytes(std::string_view text);

// Every "%XX" of `text` decoded, everything else kept as it is; nothing when a "%" does not
// start such an escape.
std::optional<std::string> DecodePercentEscapes(std::string_view text);

// A control byte: 0x00-0x1F and 0x7F.
inline bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Whether a path relative to the site's root is one a connection takes: not empty, not
// absolute, no empty, "." or ".." parts, no control byte. `problem` says what is wrong.
bool IsSiteRelativePath(std::string_view path, std::string& problem);

}  // namespace vellumark::website
