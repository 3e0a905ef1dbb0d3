// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/percent_bytes.h"

#include <algorithm>
#include <array>

namespace vellumark::website {
namespace {

// Turns path bytes into ASCII text with %XX escapes and back, and checks whether a path may be
// used relative to the site's root. One table decides which bytes stand for themselves; the
// encoder and the strict decoder both consult it, so whatever the first writes the second accepts.
// The strict and the lenient decoder share one loop and differ only in how they treat an unescaped
// character outside the table. The path check does not decode, so escaped text has to be decoded
// before it is checked.
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Indexed by unsigned byte value. "%" is not in the table, so a literal percent sign is written as
// "%25" and cannot be mistaken for the start of an escape.
constexpr std::array<bool, 256> MakeKeptTable() {
    std::array<bool, 256> kept{};
    for (int c = 'A'; c <= 'Z'; ++c)
        kept[static_cast<std::size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        kept[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c)
        kept[static_cast<std::size_t>(c)] = true;
    for (const char c : std::string_view("-._~/"))
        kept[static_cast<unsigned char>(c)] = true;
    return kept;
}
constexpr std::array<bool, 256> kKept = MakeKeptTable();

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes `text`; `kept_only` refuses any character besides the kept ones and escapes.
std::optional<std::string> Decode(std::string_view text, bool kept_only) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            if (kept_only && !kKept[static_cast<unsigned char>(c)]) return std::nullopt;
            bytes.push_back(c);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and is refused, since 0 + 2 >= 2,
        // while "%41" has size 3 and goes on.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter "A".
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

}  // namespace

std::string EncodePathBytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // A plain char may be signed, and 0xC3 would then be a negative index. As an unsigned byte
        // it is written "%C3": 0xC3 >> 4 is 12, the digit "C", and the low half is 3.
        const auto byte = static_cast<unsigned char>(c);
        if (kKept[byte]) {
            text.push_back(c);
        } else {
            text.push_back('%');
            text.push_back(kHexDigits[byte >> 4]);
            text.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    return text;
}

std::optional<std::string> DecodePathBytes(std::string_view text) {
    return Decode(text, true);
}

std::optional<std::string> DecodePercentEscapes(std::string_view text) {
    return Decode(text, false);
}

bool IsSiteRelativePath(std::string_view path, std::string& problem) {
    if (path.empty()) {
        problem = "is empty";
        return false;
    }
    if (path.front() == '/') {
        problem = "is absolute";
        return false;
    }
    if (std::any_of(path.begin(), path.end(),
                    [](char c) { return IsControlByte(static_cast<unsigned char>(c)); })) {
        problem = "holds a control character";
        return false;
    }
    std::size_t start = 0;
    // The "<=" is what catches a trailing slash: for "a/" the second round starts at 2, equal to
    // the size, and finds an empty part. For "a/b" start ends at 4, past the size of 3, and the
    // loop stops.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty()) {
            problem = "holds an empty part";
            return false;
        }
        if (part == "." || part == "..") {
            problem = "holds a \"" + std::string(part) + "\" part";
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace vellumark::website
