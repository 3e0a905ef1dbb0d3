// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/presentation/long_time_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumark::update {
namespace {

// Checks how LongTimeText turns a time of day, a pattern and two day-half words into clock text,
// with a table of patterns run through one test body and a separate test for words of another
// script.
struct TimeCase {
    const char* name;
    TimeOfDay time;
    const char* pattern;
    const char* text;
};

class LongTimeTextTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(LongTimeTextTest, WritesClockTimeWithoutZone) {
    EXPECT_EQ(LongTimeText(GetParam().time, GetParam().pattern, {"AM", "PM"}), GetParam().text);
}

// A zone field goes together with the blank that set it apart, be it at the front, at the end or a
// narrow no-break space. With a day-half field the hour runs 12, 1 to 11, so hour 0 gives 12 and
// hour 13 gives 1; a lower-case "ap" also lowers the word passed in as "AM".
INSTANTIATE_TEST_SUITE_P(
    Patterns, LongTimeTextTest,
    ::testing::Values(
        TimeCase{"TwentyFourHour", {13, 5, 9}, "HH:mm:ss", "13:05:09"},
        TimeCase{"ZoneAtTheEnd", {13, 5, 9}, "HH:mm:ss t", "13:05:09"},
        TimeCase{"ZoneFirst", {13, 5, 9}, "tttt HH:mm:ss", "13:05:09"},
        TimeCase{"ZoneAfterNarrowSpace", {13, 5, 9}, "h:mm:ss\u202fAP\u202ft", "1:05:09\u202fPM"},
        TimeCase{"TwelveHourAfternoon", {13, 5, 9}, "h:mm:ss AP", "1:05:09 PM"},
        TimeCase{"TwelveHourMidnight", {0, 0, 0}, "hh:mm:ss ap", "12:00:00 am"},
        TimeCase{"TwelveHourNoon", {12, 30, 0}, "h:mm:ss A", "12:30:00 PM"},
        // Without an AM/PM field "h" is the 24-hour clock.
        TimeCase{"SmallHWithoutDayHalf", {13, 5, 9}, "h:mm:ss", "13:05:09"},
        TimeCase{"SingleDigitFields", {7, 5, 9}, "H.m.s", "7.5.9"},
        TimeCase{"QuotedText", {13, 5, 9}, "HH 'h' mm 'min' ss 's'", "13 h 05 min 09 s"},
        TimeCase{"QuotedLettersAreNoFields", {13, 5, 9}, "'at' HH:mm", "at 13:05"},
        TimeCase{"EscapedQuote", {13, 5, 9}, "HH''mm", "13'05"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hour 9 takes the first of the two words, and no blank is added between word and hour because the
// pattern has none.
TEST(LongTimeText, DayHalvesInTheLocalesOwnWords) {
    EXPECT_EQ(LongTimeText({9, 0, 0}, "Ah:mm:ss", {"\u4e0a\u5348", "\u4e0b\u5348"}),
              "\u4e0a\u53489:00:00");
}

}  // namespace
}  // namespace vellumark::update
