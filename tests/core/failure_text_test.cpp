// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumark {
namespace {

// Checks when FailureText ends a message with a full stop, running one comparison for each pair of
// message and expected text. In these cases the outcome follows the code of the last character:
// one above that of "." gains a stop, while an equal or lower one leaves the message as it was.
struct FailureTextCase {
    std::string message;
    std::string shown;
};

class FailureTextTest : public testing::TestWithParam<FailureTextCase> {};

TEST_P(FailureTextTest, AddsAFullStopOnlyAfterCharactersBeyondIt) {
    EXPECT_EQ(FailureText(GetParam().message), GetParam().shown);
}

// "/" is 0x2F, just above "." at 0x2E, and "-" is 0x2D, just below. The last byte of the UTF-8
// case, 0xA4, is high only as an unsigned value; as a signed char it would be -92 and gain no
// stop. An empty message has no last character and stays empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, FailureTextTest,
    testing::Values(FailureTextCase{"Disk full", "Disk full."},           // letter
                    FailureTextCase{"Error 5", "Error 5."},               // digit
                    FailureTextCase{"Done.", "Done."},                    // the full stop itself
                    FailureTextCase{"Really!", "Really!"},                // "!" comes before "."
                    FailureTextCase{"Out of range -", "Out of range -"},  // "-" comes before "."
                    FailureTextCase{"Path /", "Path /."},                 // "/" comes after "."
                    FailureTextCase{"Bad name: x?", "Bad name: x?."},
                    FailureTextCase{"Trailing space ", "Trailing space "},
                    FailureTextCase{"Fehler \xc3\xa4",
                                    "Fehler \xc3\xa4."},  // UTF-8 bytes count high
                    FailureTextCase{"", ""}));

}  // namespace
}  // namespace vellumark
