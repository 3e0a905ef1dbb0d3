// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/printable_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vellumark {
namespace {

// Checks that PrintableName turns control characters into visible \xNN text and leaves other bytes
// alone, whether or not they form valid UTF-8. This test compares chosen names with exact results;
// the next one runs through all 256 single bytes. A backslash is doubled, so a name that really
// contains the text \x1B cannot be mistaken for an escaped control.
TEST(PrintableNameTest, EscapesWhatATerminalWouldObeyAndKeepsEveryOtherByte) {
    struct Case {
        std::string_view name;
        std::string_view shown;
    };
    // The NUL case states its length of 8, as the view would otherwise end at the NUL. The literal
    // after \x9B is split because the following "2" would be read as another hexadecimal digit.
    const Case cases[] = {
        {"beach.jpg", "beach.jpg"},
        {"", ""},
        {"\x1B[2J.jpg", "\\x1B[2J.jpg"},
        {"line\nbreak.jpg", "line\\x0Abreak.jpg"},
        {"cr\r.jpg", "cr\\x0D.jpg"},
        {"tab\t.jpg", "tab\\x09.jpg"},
        {"bell\x07", "bell\\x07"},
        {"\x1F\x20", "\\x1F "},
        {"del\x7F.jpg", "del\\x7F.jpg"},
        {std::string_view("nul\0.jpg", 8), "nul\\x00.jpg"},
        {"back\\slash.jpg", "back\\\\slash.jpg"},
        // U+009B (CSI) and U+0085 in UTF-8, and U+00A0 just past the controls.
        {"\xC2\x9B"
         "2J.jpg",
         "\\xC2\\x9B2J.jpg"},
        {"\xC2\x85", "\\xC2\\x85"},
        {"\xC2\xA0.jpg", "\xC2\xA0.jpg"},
        {"\xC2", "\xC2"},
        // UTF-8 names and bytes that are not UTF-8 pass as they are.
        {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
        {"caf\xE9\xFF.jpg", "caf\xE9\xFF.jpg"},
        {"~!@#$%^&*()_+{}|:\"<>?`-=[];',./", "~!@#$%^&*()_+{}|:\"<>?`-=[];',./"},
    };
    for (const Case& c : cases) {
        // The trace shows the escaped form, so a failing case is named without its raw control
        // bytes.
        SCOPED_TRACE(std::string(c.shown));
        EXPECT_EQ(PrintableName(c.name), c.shown);
    }
}

// Bytes 0x80 to 0x9F count as ordinary here: alone they are no UTF-8 control character, which
// takes the pair with 0xC2 in front.
TEST(PrintableNameTest, EveryControlByteIsEscapedAndNoneReachesTheOutput) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string shown = PrintableName(std::string(1, static_cast<char>(byte)));
        const bool control = byte < 0x20 || byte == 0x7F;
        // An escape such as \x1B is 4 characters long, a doubled backslash 2, and any other byte
        // stays 1.
        EXPECT_EQ(shown.size(), control ? 4u : (byte == '\\' ? 2u : 1u)) << byte;
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // wrongly count as below 0x20.
        for (const char c : shown)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << byte;
    }
}

}  // namespace
}  // namespace vellumark
