// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/integer_text.h"

#include <algorithm>
#include <cstddef>

namespace vellumark {
namespace {

// Turns text into a signed 32-bit number or nothing, independent of the locale. ParseIntegerText()
// strips spaces and a sign, then HexPrefixLength() decides which of two digit parsers gets all the
// rest, so a stray character anywhere fails the whole text. Both parsers return an unsigned
// magnitude, and the sign is applied once at the end.
bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the hexadecimal prefix at the start of `text`, or 0 when there is none.
std::size_t HexPrefixLength(std::string_view text) {
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) return 1;
    if (text.starts_with("0x") || text.starts_with("0X")) return 2;
    return 0;
}

std::optional<std::uint32_t> ParseHexPattern(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t pattern = 0;
    int significant_digits = 0;
    for (char c : digits) {
        const int value = HexDigitValue(c);
        if (value < 0) return std::nullopt;
        // Leading zeros do not count: "$0000000001" has one significant digit, while "$100000000"
        // has nine and is refused.
        if (significant_digits > 0 || value != 0) ++significant_digits;
        if (significant_digits > 8) return std::nullopt;
        pattern = (pattern << 4) | static_cast<std::uint32_t>(value);
    }
    return pattern;
}

// Magnitude of a decimal number; nothing when a digit is missing or the value passes `limit`.
std::optional<std::uint32_t> ParseDecimalMagnitude(std::string_view digits, std::uint32_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        if (!IsDecimalDigit(c)) return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps the 64-bit value from overflowing, however long the text
        // is.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::uint32_t>(magnitude);
}

}  // namespace

std::optional<std::int32_t> ParseIntegerText(std::string_view text) {
    // With nothing but spaces the search gives npos, which min() turns into the full length; the
    // empty rest then fails as a decimal number.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));

    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    std::uint32_t magnitude = 0;
    if (const std::size_t prefix = HexPrefixLength(text); prefix > 0) {
        const auto pattern = ParseHexPattern(text.substr(prefix));
        if (!pattern) return std::nullopt;
        magnitude = *pattern;
    } else {
        // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
        const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
        const auto decimal = ParseDecimalMagnitude(text, limit);
        if (!decimal) return std::nullopt;
        magnitude = *decimal;
    }
    // Unsigned negation wraps, which is exactly the 32-bit pattern rule for "-$80000000".
    const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
    // The bits are kept and reread as signed: 0x80000000 becomes -2147483648, and "-$FFFFFFFF"
    // gives 1.
    return static_cast<std::int32_t>(bits);
}

}  // namespace vellumark
