// SPDX-License-Identifier: GPL-3.0-or-later
#include "snippet/web_escaping.h"

namespace vellumark {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

std::string HexByte(std::string_view prefix, unsigned char c, std::string_view suffix = "") {
    std::string text(prefix);
    text.push_back(kHexDigits[c >> 4]);
    text.push_back(kHexDigits[c & 0x0F]);
    text.append(suffix);
    return text;
}

std::string Unchanged(unsigned char c) {
    return std::string(1, static_cast<char>(c));
}

std::string JsStringRule(unsigned char c) {
    switch (c) {
        case '\\':
            return "\\\\";
        case '\'':
            return "\\'";
        case '<':
            return "\\x3C";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            return IsControlByte(c) ? HexByte("\\x", c) : Unchanged(c);
    }
}

std::string HtmlAttributeRule(unsigned char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '"':
            return "&quot;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        // Keeps every snippet line a single line, whatever an alias holds.
        default:
            return IsControlByte(c) ? HexByte("&#x", c, ";") : Unchanged(c);
    }
}

std::string UrlFileNameRule(unsigned char c) {
    const bool encoded =
        c == '%' || c == '#' || c == '?' || c == ':' || c == '\\' || IsControlByte(c);
    return encoded ? HexByte("%", c) : Unchanged(c);
}

std::string PhpHeredocRule(unsigned char c) {
    return (c == '\\' || c == '$') ? std::string{'\\', static_cast<char>(c)} : Unchanged(c);
}

// The length of the UTF-8 sequence that starts at `text[0]` when it is valid, else 0.
std::size_t ValidSequenceLength(const unsigned char* text, std::size_t size) {
    const unsigned char lead = text[0];
    std::size_t length = 0;
    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return 0;
    }
    if (size < length || text[1] < second_low || text[1] > second_high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::size_t ValidUtf8Prefix(std::string_view text) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Names are mostly ASCII: one pass without branches, which the compiler vectorises,
    // answers for them.
    unsigned char all_bits = 0;
    for (std::size_t i = 0; i < size; ++i)
        all_bits |= bytes[i];
    if (all_bits < 0x80) return size;

    std::size_t at = 0;
    while (at < size) {
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = ValidSequenceLength(bytes + at, size - at);
        if (length == 0) return at;
        at += length;
    }
    return size;
}

void AppendUrlFileName(std::string& out, std::string_view name, const ByteEscaper& encoder) {
    // One scan copies the plain ASCII runs, which are nearly all of a name; it stops at a byte
    // the encoder replaces and at the start of anything that is not ASCII, which is checked
    // for valid UTF-8 here.
    while (!name.empty()) {
        const std::size_t plain = encoder.UnchangedAsciiPrefix(name);
        out.append(name.data(), plain);
        name.remove_prefix(plain);
        if (name.empty()) return;
        const auto* const bytes = reinterpret_cast<const unsigned char*>(name.data());
        std::size_t taken = 1;
        if (bytes[0] >= 0x80) {
            taken = ValidSequenceLength(bytes, name.size());
            if (taken == 0) {
                out.append(HexByte("%", bytes[0]));
                name.remove_prefix(1);
                continue;
            }
        }
        encoder.Append(out, name.substr(0, taken));
        name.remove_prefix(taken);
    }
}

const ByteEscaper& JsStringEscaper() {
    static const ByteEscaper escaper(JsStringRule);
    return escaper;
}

const ByteEscaper& HtmlAttributeEscaper() {
    static const ByteEscaper escaper(HtmlAttributeRule);
    return escaper;
}

const ByteEscaper& UrlFileNameEncoder() {
    static const ByteEscaper escaper(UrlFileNameRule);
    return escaper;
}

const ByteEscaper& PhpHeredocEscaper() {
    static const ByteEscaper escaper(PhpHeredocRule);
    return escaper;
}

}  // namespace vellumark
