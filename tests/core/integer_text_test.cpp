// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>

namespace vellumark {
namespace {

// Checks which texts ParseIntegerText accepts as a signed 32-bit number and which it refuses. A
// single test body compares the result for each case, and the tables below group the cases by
// rule: decimal limits, what may come before the digits, what may follow them, and hexadecimal
// forms.
struct IntegerTextCase {
    std::string_view text;
    std::optional<std::int32_t> expected;
};

// GoogleTest prints a failing case through this operator. The quotes make leading and trailing
// spaces visible.
std::ostream& operator<<(std::ostream& out, const IntegerTextCase& c) {
    return out << '"' << c.text << '"';
}

class IntegerTextTest : public testing::TestWithParam<IntegerTextCase> {};

// Comparing optionals keeps a refusal apart from a parsed 0: an empty result equals only an empty
// expectation.
TEST_P(IntegerTextTest, ReadsOrRejects) {
    EXPECT_EQ(ParseIntegerText(GetParam().text), GetParam().expected);
}

constexpr std::optional<std::int32_t> kNone = std::nullopt;

// Both ends of the range are accepted, and one step past either is refused, not wrapped. Leading
// zeros do not count towards overflow. The lowest value is written as -2147483647 - 1 because
// 2147483648 does not fit a 32-bit int literal.
INSTANTIATE_TEST_SUITE_P(Decimal, IntegerTextTest,
                         testing::Values(IntegerTextCase{"0", 0}, IntegerTextCase{"1", 1},
                                         IntegerTextCase{"007", 7}, IntegerTextCase{"+3", 3},
                                         IntegerTextCase{"-2", -2}, IntegerTextCase{"-0", 0},
                                         IntegerTextCase{"2147483647", 2147483647},
                                         IntegerTextCase{"-2147483648", -2147483647 - 1},
                                         IntegerTextCase{"000000000002147483647", 2147483647},
                                         IntegerTextCase{"2147483648", kNone},
                                         IntegerTextCase{"-2147483649", kNone},
                                         IntegerTextCase{"99999999999999999999", kNone}));

// Spaces may come before the sign but not after it, and a tab is not accepted as a space. At most
// one sign is allowed, and it needs a digit behind it.
INSTANTIATE_TEST_SUITE_P(LeadingSpacesAndSigns, IntegerTextTest,
                         testing::Values(IntegerTextCase{" 7", 7}, IntegerTextCase{"   -7", -7},
                                         IntegerTextCase{"\t7", kNone},
                                         IntegerTextCase{"- 7", kNone},
                                         IntegerTextCase{"+-1", kNone},
                                         IntegerTextCase{"--1", kNone}, IntegerTextCase{"+", kNone},
                                         IntegerTextCase{"-", kNone}, IntegerTextCase{"", kNone},
                                         IntegerTextCase{"   ", kNone}));

// Parsing has to use up the whole text, so even one trailing space or carriage return refuses it.
// The last case gives its length of 2 explicitly, since a view made from the bare literal would
// stop at the NUL and test only "1".
INSTANTIATE_TEST_SUITE_P(
    NothingAfterTheDigits, IntegerTextTest,
    testing::Values(IntegerTextCase{"12 ", kNone}, IntegerTextCase{"12\r", kNone},
                    IntegerTextCase{"12a3", kNone}, IntegerTextCase{"1.5", kNone},
                    IntegerTextCase{"1e3", kNone}, IntegerTextCase{"$10 ", kNone},
                    IntegerTextCase{std::string_view("1\0", 2), kNone}));

// Hexadecimal digits fill a 32-bit pattern that is then read as signed, so $FFFFFFFF is -1 and a
// minus sign before it gives 1. Negating $80000000 wraps back to the same lowest value. $100000000
// needs 33 bits and is refused, while zeros in front of $00000000FF do no harm. Only a single 0
// may stand before the x, so "00x1" fails.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, IntegerTextTest,
    testing::Values(
        IntegerTextCase{"$10", 16}, IntegerTextCase{"0x1F", 31}, IntegerTextCase{"0X1f", 31},
        IntegerTextCase{"x1f", 31}, IntegerTextCase{"X1F", 31},
        IntegerTextCase{"$7FFFFFFF", 2147483647}, IntegerTextCase{"$80000000", -2147483647 - 1},
        IntegerTextCase{"$FFFFFFFF", -1}, IntegerTextCase{"-$10", -16}, IntegerTextCase{"+$10", 16},
        IntegerTextCase{"-$FFFFFFFF", 1}, IntegerTextCase{"-$80000000", -2147483647 - 1},
        IntegerTextCase{"$00000000FF", 255}, IntegerTextCase{"$100000000", kNone},
        IntegerTextCase{"$", kNone}, IntegerTextCase{"0x", kNone}, IntegerTextCase{"x", kNone},
        IntegerTextCase{"$G", kNone}, IntegerTextCase{"$$1", kNone}, IntegerTextCase{"00x1", kNone},
        IntegerTextCase{" $a", 10}));

}  // namespace
}  // namespace vellumark
