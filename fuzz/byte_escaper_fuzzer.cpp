// SPDX-License-Identifier: GPL-3.0-or-later
// The escaping of names and typed texts in the snippet. An escaper made from an arbitrary table
// must write exactly what replacing each byte on its own writes, whatever the text's length and
// wherever its replaced bytes fall (the 16-byte scan against the byte-by-byte one), and so must
// two escapers joined by Then(). The snippet's own escapers must write nothing their place
// would read as code, and a reader of that place must get the text back byte for byte.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "snippet/byte_escaper.h"
#include "snippet/web_escaping.h"

namespace {

using vellumark::ByteEscaper;

void Check(bool condition) {
    if (!condition) std::abort();
}

using Table = std::array<std::optional<std::string>, 256>;

// Up to eight bytes, each replaced by a text of up to 15 bytes (a text that is the byte itself
// keeps it).
Table ConsumeTable(FuzzedDataProvider& input) {
    Table table;
    const int replaced = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < replaced; ++i) {
        const auto byte = input.ConsumeIntegral<std::uint8_t>();
        table[byte] = input.ConsumeRandomLengthString(15);
    }
    return table;
}

ByteEscaper EscaperOf(const Table& table) {
    return ByteEscaper([&table](unsigned char c) {
        return table[c] ? *table[c] : std::string(1, static_cast<char>(c));
    });
}

std::string OneByOne(const Table& table, std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto& replacement = table[static_cast<unsigned char>(c)];
        out += replacement ? *replacement : std::string(1, c);
    }
    return out;
}

std::size_t KeptAsciiPrefix(const Table& table, std::string_view text) {
    std::size_t kept = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (table[byte] && *table[byte] != std::string(1, c))) break;
        ++kept;
    }
    return kept;
}

// The two escapers joined; nothing when a byte's two replacements together pass 15 bytes,
// which Then() refuses.
std::optional<ByteEscaper> Joined(const ByteEscaper& first, const ByteEscaper& then) {
    try {
        return first.Then(then);
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two upper-case hex digits at `at`, as the escapers write them.
int HexByteAt(std::string_view text, std::size_t at) {
    if (at + 2 > text.size() || HexValue(text[at]) < 0 || HexValue(text[at + 1]) < 0) return -1;
    return HexValue(text[at]) * 16 + HexValue(text[at + 1]);
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// The body of a single-quoted JavaScript string, read as a browser reads it; nothing when it
// holds a byte that would end the string or the script, or an escape the escaper does not write.
std::optional<std::string> ReadJsString(std::string_view body) {
    std::string text;
    for (std::size_t at = 0; at < body.size(); ++at) {
        const char c = body[at];
        if (c == '\'' || c == '<' || IsControl(static_cast<unsigned char>(c))) return std::nullopt;
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++at == body.size()) return std::nullopt;
        switch (body[at]) {
            case '\\':
                text += '\\';
                break;
            case '\'':
                text += '\'';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 'x': {
                const int byte = HexByteAt(body, at + 1);
                if (byte < 0) return std::nullopt;
                text += static_cast<char>(byte);
                at += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return text;
}

// The value of a double-quoted HTML attribute, with the references the escaper writes.
std::optional<std::string> ReadHtmlAttribute(std::string_view value) {
    std::string text;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '"' || c == '<' || c == '>' || IsControl(static_cast<unsigned char>(c)))
            return std::nullopt;
        if (c != '&') {
            text += c;
            continue;
        }
        const std::string_view rest = value.substr(at);
        if (rest.starts_with("&amp;")) {
            text += '&';
            at += 4;
        } else if (rest.starts_with("&quot;")) {
            text += '"';
            at += 5;
        } else if (rest.starts_with("&lt;")) {
            text += '<';
            at += 3;
        } else if (rest.starts_with("&gt;")) {
            text += '>';
            at += 3;
        } else if (rest.starts_with("&#x") && HexByteAt(rest, 3) >= 0 && rest.size() > 5 &&
                   rest[5] == ';') {
            text += static_cast<char>(HexByteAt(rest, 3));
            at += 5;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

// A file name in a URL path: no byte that would end the path or begin a scheme, a query or a
// fragment, and every byte from 128 up part of valid UTF-8.
std::optional<std::string> ReadUrlFileName(std::string_view encoded) {
    std::string text;
    std::string raw_run;  // bytes from 128 up, unencoded, since the last other byte
    const auto run_ends = [&raw_run] {
        const bool valid = vellumark::ValidUtf8Prefix(raw_run) == raw_run.size();
        raw_run.clear();
        return valid;
    };
    for (std::size_t at = 0; at < encoded.size(); ++at) {
        const auto c = static_cast<unsigned char>(encoded[at]);
        if (c >= 0x80) {
            raw_run += static_cast<char>(c);
            text += static_cast<char>(c);
            continue;
        }
        if (!run_ends()) return std::nullopt;
        if (c == '#' || c == '?' || c == ':' || c == '\\' || IsControl(c)) return std::nullopt;
        if (c != '%') {
            text += static_cast<char>(c);
            continue;
        }
        const int byte = HexByteAt(encoded, at + 1);
        if (byte < 0) return std::nullopt;
        text += static_cast<char>(byte);
        at += 2;
    }
    if (!run_ends()) return std::nullopt;
    return text;
}

// Text in a PHP heredoc: no "$" or "\" that PHP would read as a variable or an escape.
std::optional<std::string> ReadPhpHeredoc(std::string_view body) {
    std::string text;
    for (std::size_t at = 0; at < body.size(); ++at) {
        if (body[at] == '$') return std::nullopt;
        if (body[at] == '\\') {
            ++at;
            if (at == body.size() || (body[at] != '\\' && body[at] != '$')) return std::nullopt;
        }
        text += body[at];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const Table inner = ConsumeTable(input);
    const Table outer = ConsumeTable(input);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const ByteEscaper inner_escaper = EscaperOf(inner);
    Check(inner_escaper.Escape(text) == OneByOne(inner, text));
    Check(inner_escaper.UnchangedAsciiPrefix(text) == KeptAsciiPrefix(inner, text));
    if (const std::optional<ByteEscaper> both = Joined(inner_escaper, EscaperOf(outer)))
        Check(both->Escape(text) == OneByOne(outer, OneByOne(inner, text)));

    Check(ReadJsString(vellumark::EscapeJsString(text)) == text);
    Check(ReadHtmlAttribute(vellumark::EscapeHtmlAttribute(text)) == text);
    Check(ReadUrlFileName(vellumark::EncodeUrlFileName(text)) == text);
    Check(ReadPhpHeredoc(vellumark::EscapePhpHeredoc(text)) == text);
    return 0;
}
