// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/presentation/long_time_text.h"

#include <array>

namespace vellumark::update {
namespace {

// Blanks that locales put around fields: the space and, in UTF-8, the no-break and narrow
// no-break spaces.
constexpr std::array<std::string_view, 3> kBlanks = {" ", "\u00a0", "\u202f"};

// Gives the blank's length rather than a yes or no, because the three blanks take one, two and
// three bytes in UTF-8. The 0 for "no blank" is what ends the loop in DropBlanksAtEnd.
std::size_t BlankAtEnd(std::string_view text) {
    for (const std::string_view blank : kBlanks) {
        if (text.ends_with(blank)) return blank.size();
    }
    return 0;
}

std::size_t BlankAtStart(std::string_view text) {
    for (const std::string_view blank : kBlanks) {
        if (text.starts_with(blank)) return blank.size();
    }
    return 0;
}

void DropBlanksAtEnd(std::string& text) {
    while (const std::size_t size = BlankAtEnd(text))
        text.resize(text.size() - size);
}

// Pads with zeros up to `width` but never cuts: 7 at width 2 gives "07", and 12 at width 1 stays
// "12".
std::string Number(int value, std::size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Scans the pattern before any formatting, because the field may come after the hour it affects,
// as in "h:mm AP". Quoted letters do not count, so the a in 'at' leaves "h" on the 24-hour clock.
bool HasDayHalf(std::string_view pattern) {
    bool quoted = false;
    for (const char c : pattern) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && (c == 'A' || c == 'a')) return true;
    }
    return false;
}

}  // namespace

// Walks the pattern once from left to right; each turn handles one quoted piece or one run of
// equal characters and moves `at` past it.
std::string LongTimeText(TimeOfDay time, std::string_view pattern, DayHalves halves) {
    const bool twelve_hour = HasDayHalf(pattern);
    std::string text;
    for (std::size_t at = 0; at < pattern.size();) {
        const char c = pattern[at];
        if (c == '\'') {
            // Quoted text; '' stands for one quote, inside quotes or out.
            const std::size_t end = pattern.find('\'', at + 1);
            if (end == at + 1) {
                text.push_back('\'');
                at += 2;
                continue;
            }
            // A quote that is never closed takes the rest of the pattern as text; `at` then lands
            // beyond the end, which stops the loop.
            const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
            text.append(pattern.substr(at + 1, stop - at - 1));
            at = stop + 1;
            continue;
        }
        // A run of equal letters is one field, so "HH" writes the hour once with two digits
        // instead of twice.
        std::size_t run = 1;
        while (at + run < pattern.size() && pattern[at + run] == c)
            ++run;
        switch (c) {
            case 'H':
                text += Number(time.hour, run >= 2 ? 2 : 1);
                break;
            case 'h': {
                int hour = time.hour;
                // The remainder is 0 at midnight and at noon, and both are written as 12: hour 0
                // gives 12, 12 gives 12, 13 gives 1.
                if (twelve_hour) hour = hour % 12 == 0 ? 12 : hour % 12;
                text += Number(hour, run >= 2 ? 2 : 1);
                break;
            }
            case 'm':
                text += Number(time.minute, run >= 2 ? 2 : 1);
                break;
            case 's':
                text += Number(time.second, run >= 2 ? 2 : 1);
                break;
            case 'A':
            case 'a': {
                // "AP" and "ap" are one field, as "A" and "a" are.
                if (run == 1 && at + 1 < pattern.size() &&
                    (pattern[at + 1] == 'P' || pattern[at + 1] == 'p')) {
                    run = 2;
                }
                const std::string_view half = time.hour < 12 ? halves.am : halves.pm;
                for (const char letter : half) {
                    // Case is changed for ASCII letters only, where the two cases lie 32 apart.
                    // Bytes of other UTF-8 characters pass through untouched, so they cannot be
                    // broken.
                    const bool ascii_letter =
                        (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
                    if (!ascii_letter) {
                        text.push_back(letter);
                    } else if (c == 'A') {
                        text.push_back(letter >= 'a' && letter <= 'z'
                                           ? static_cast<char>(letter - 32)
                                           : letter);
                    } else {
                        text.push_back(letter >= 'A' && letter <= 'Z'
                                           ? static_cast<char>(letter + 32)
                                           : letter);
                    }
                }
                break;
            }
            case 't':
                // The blank before the zone is already in `text`, so "HH:mm t" has to take it
                // back.
                DropBlanksAtEnd(text);
                break;
            case 'z':
                break;
            default:
                text.append(pattern.substr(at, run));
                break;
        }
        at += run;
    }
    // Dropped fields can leave blanks at the ends: "t HH:mm" gives " 14:05" here, and the loop
    // below skips that leading blank.
    DropBlanksAtEnd(text);
    std::size_t start = 0;
    while (const std::size_t size = BlankAtStart(std::string_view(text).substr(start)))
        start += size;
    return text.substr(start);
}

}  // namespace vellumark::update
