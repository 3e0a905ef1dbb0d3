// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellumark {

// Reads a whole number the one way the program reads numbers from text (start index,
// integer settings, protocol lines):
//   - any number of leading spaces (the space character only), at most one "+" or "-";
//   - then decimal digits whose signed value fits in 32 bits ("007" is 7),
//   - or "$", "x", "X", "0x" or "0X" and at most eight hexadecimal digits (leading zeros
//     aside), taken as a 32-bit pattern ("$FFFFFFFF" is -1) and negated by a "-";
//   - nothing after the digits, not even a space.
// Returns nothing when the text breaks any of these rules.
std::optional<std::int32_t> ParseIntegerText(std::string_view text);

}  // namespace vellumark
