// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/presentation/byte_size_text.h"

#include <cstdio>

namespace vellumark::update {
namespace {

// Turns a byte count into text for the user by picking the largest unit the count reaches and
// dividing by it. Scaled formats the quotient with two decimals, then copies it character by
// character to put in the caller's decimal point: 1536 with "," becomes 1.50 and then "1,50 KB".
std::string Scaled(std::int64_t size, double unit, std::string_view suffix,
                   std::string_view decimal_point) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", static_cast<double>(size) / unit);
    std::string text;
    // printf writes the C locale's point whatever the process locale is; swap in the user's.
    for (const char* digit = digits; *digit != '\0'; ++digit) {
        if (*digit == '.') {
            text.append(decimal_point);
        } else {
            text.push_back(*digit);
        }
    }
    text.append(suffix);
    return text;
}

}  // namespace

// The limits are tested from the largest down, so the first match is the right unit; 1023, 0 and
// negative counts match none.
std::string FormatByteSize(std::int64_t size, std::string_view decimal_point) {
    if (size >= 1073741824) return Scaled(size, 1073741824.0, " GB", decimal_point);
    if (size >= 1048576) return Scaled(size, 1048576.0, " MB", decimal_point);
    if (size >= 1024) return Scaled(size, 1024.0, " KB", decimal_point);
    return std::to_string(size) + " Byte(s)";
}

}  // namespace vellumark::update
