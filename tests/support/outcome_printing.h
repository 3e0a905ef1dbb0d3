// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lets GoogleTest print outcomes and line states by name in its failure messages.

#include <ostream>

#include "update/client/reply_stream.h"
#include "update/protocol/fetch_outcomes.h"

namespace vellumark::update {

// Turns update outcomes and line states into text for test output. The overloads sit in the enums'
// own namespace because GoogleTest finds them by argument-dependent lookup.
inline void PrintTo(MessageOutcome outcome, std::ostream* out) {
    *out << ToText(outcome);
}
inline void PrintTo(BuildOutcome outcome, std::ostream* out) {
    *out << ToText(outcome);
}
inline void PrintTo(FileOutcome outcome, std::ostream* out) {
    *out << ToText(outcome);
}

// GoogleTest uses this operator for types without a PrintTo. There is no default case, so
// compilers can warn about an enumerator left out; a value outside the enum prints "?".
inline std::ostream& operator<<(std::ostream& out, LineStatus status) {
    switch (status) {
        case LineStatus::kLine:
            return out << "line";
        case LineStatus::kSilence:
            return out << "silence";
        case LineStatus::kClosed:
            return out << "closed";
        case LineStatus::kTooLong:
            return out << "too long";
        case LineStatus::kBroken:
            return out << "broken";
    }
    return out << "?";
}

}  // namespace vellumark::update
