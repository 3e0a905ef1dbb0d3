// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/presentation/byte_size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vellumark::update {
namespace {

// Pins the exact text FormatByteSize returns for a byte count and a decimal separator, with one
// shared test body run over a table of rows that each hold both arguments and the expected string.
struct SizeCase {
    const char* name;
    std::int64_t size;
    const char* decimal_point;
    const char* text;
};

class FormatByteSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatByteSizeTest, WritesTheCountInTheLargestUnitReached) {
    EXPECT_EQ(FormatByteSize(GetParam().size, GetParam().decimal_point), GetParam().text);
}

// The unit is picked from the raw count before rounding: 1048575 is below 1048576, so it stays in
// KB, and 1048575 / 1024 = 1023.999 then rounds to "1024.00 KB". GB is the top unit, so the
// largest value, 2^63 - 1, comes out as 2^33 GB.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, FormatByteSizeTest,
    ::testing::Values(
        SizeCase{"Zero", 0, ".", "0 Byte(s)"}, SizeCase{"BelowKilobyte", 1023, ".", "1023 Byte(s)"},
        SizeCase{"Kilobyte", 1024, ".", "1.00 KB"},
        SizeCase{"KilobyteAndAHalf", 1536, ".", "1.50 KB"},
        SizeCase{"BelowMegabyte", 1048575, ".", "1024.00 KB"},
        SizeCase{"Megabyte", 1048576, ".", "1.00 MB"},
        SizeCase{"BelowGigabyte", 1073741823, ".", "1024.00 MB"},
        SizeCase{"Gigabyte", 1073741824, ".", "1.00 GB"},
        SizeCase{"Negative", -5, ".", "-5 Byte(s)"},
        SizeCase{"Largest", std::numeric_limits<std::int64_t>::max(), ".", "8589934592.00 GB"},
        SizeCase{"DecimalComma", 1536, ",", "1,50 KB"},
        // A separator of more than one byte (Arabic's, in UTF-8) replaces the point whole.
        SizeCase{"MultiByteSeparator", 1536, "\u066b", "1\u066b50 KB"},
        SizeCase{"BytesNeverSeparated", 1000, ",", "1000 Byte(s)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellumark::update
