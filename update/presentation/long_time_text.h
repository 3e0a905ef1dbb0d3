// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vellumark::update {

struct TimeOfDay {
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
};

// The words a locale uses for the two halves of the day.
struct DayHalves {
    std::string_view am = "AM";
    std::string_view pm = "PM";
};

// `time` written by a locale's time pattern in Qt's notation (H HH h hh m mm s ss, AP A ap a,
// 'quoted text'; "h" is 12-hour only when the pattern has an AM/PM field). The log shows clock
// time only: a time zone field ("t" to "tttt") is left out with the blanks before it, and blanks
// at either end are trimmed. Milliseconds ("z", "zzz") are left out too.
std::string LongTimeText(TimeOfDay time, std::string_view pattern, DayHalves halves = {});

}  // namespace vellumark::update
