// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/xml_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vellumark {
namespace {

// The most bytes from '&' to ';' of a reference read here: "&#x10FFFF;" and a leading zero. A
// ';' further on ends no reference.
constexpr std::size_t kLongestReference = 11;

constexpr std::uint32_t kReplacement = 0xFFFD;
// One past the largest code point: every larger number is held at this.
constexpr std::uint32_t kPastLastCodePoint = 0x110000;

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code == 0 || code >= kPastLastCodePoint || (code >= 0xD800 && code <= 0xDFFF)) {
        code = kReplacement;
    }
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The number of a character reference's name ("#233", "#x263A"); nothing unless it is all
// digits of its base after the "#" or "#x".
std::optional<std::uint32_t> CharacterNumber(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t code = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                       kPastLastCodePoint);
    }
    return code;
}

// Appends what the reference named `name` (between '&' and ';') stands for; false when it is
// no reference known here.
bool AppendReference(std::string& out, std::string_view name) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [named, character] : kNamed) {
        if (name == named) {
            out.push_back(character);
            return true;
        }
    }
    const std::optional<std::uint32_t> code = CharacterNumber(name);
    if (!code) return false;
    AppendUtf8(out, *code);
    return true;
}

}  // namespace

std::string DecodeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The first ';' not before the current '&', found once for every '&' up to it: looking
    // through the rest of the text again for each '&' made many of them with no ';' quadratic.
    // It cannot be at position 0 when a '&' is, so 0 means "not looked for yet".
    std::size_t semicolon = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t ampersand = text.find('&', at);
        if (ampersand == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        if (semicolon <= ampersand) semicolon = text.find(';', ampersand);
        const std::size_t length = semicolon - ampersand;  // from '&' to ';'
        if (semicolon == std::string_view::npos || length >= kLongestReference) {
            // No '&' starts a reference until kLongestReference before that ';': all of it is
            // text, copied at once.
            const std::size_t text_end = semicolon == std::string_view::npos
                                             ? text.size()
                                             : semicolon - kLongestReference + 1;
            out.append(text.substr(at, text_end - at));
            at = text_end;
            continue;
        }
        out.append(text.substr(at, ampersand - at));
        if (AppendReference(out, text.substr(ampersand + 1, length - 1))) {
            at = semicolon + 1;
        } else {
            out.push_back('&');
            at = ampersand + 1;
        }
    }
    return out;
}

}  // namespace vellumark
