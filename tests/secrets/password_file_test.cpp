// SPDX-License-Identifier: GPL-3.0-or-later
#include "secrets/password_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace vellumark::secrets {
namespace {

using vellumark::testing_support::TempFolder;

// Checks ReadPasswordFile on real paths: what it takes from a file as the password, which paths it
// refuses, and when it adds a note about the file's mode. Two tables feed parameterised tests, one
// run for each row, and a plain test covers paths that are not regular files. Each run makes its
// own TempFolder, so no file carries over to the next. Content rows that name a problem also
// expect an empty password.
struct ContentCase {
    const char* name;
    std::string content;
    std::string password;
    PasswordFileProblem problem;
};

class PasswordFileContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(PasswordFileContentTest, FirstLineWithoutItsEnd) {
    const TempFolder folder;
    const std::string path = folder.WriteFile("password", GetParam().content);
    ::chmod(path.c_str(), 0600);
    // The mode was set to 0600 just before, so the umask of the test run cannot bring in the note
    // about permissions that is ruled out below.
    const PasswordFile read = ReadPasswordFile(path);
    EXPECT_EQ(read.problem, GetParam().problem) << ToText(read.problem);
    EXPECT_EQ(read.password, GetParam().password);
    EXPECT_EQ(read.note, "");
}

// The x rows stand on both sides of the limit: a line of 4095 bytes is a password, one of 4096 is
// refused with no password at all, not a shortened one. A carriage return is dropped right before
// the newline but kept inside the line.
INSTANTIATE_TEST_SUITE_P(
    Contents, PasswordFileContentTest,
    ::testing::Values(
        ContentCase{"UnixLineEnd", "secret\n", "secret", PasswordFileProblem::kNone},
        ContentCase{"NoLineEnd", "secret", "secret", PasswordFileProblem::kNone},
        ContentCase{"WindowsLineEnd", "secret\r\n", "secret", PasswordFileProblem::kNone},
        ContentCase{"OnlyTheFirstLine", "secret\nnot this\r\n", "secret",
                    PasswordFileProblem::kNone},
        ContentCase{"BlanksAreThePassword's", " se cret \t\n", " se cret \t",
                    PasswordFileProblem::kNone},
        ContentCase{"CarriageReturnInsideKept", "se\rcret\n", "se\rcret",
                    PasswordFileProblem::kNone},
        ContentCase{"LongestLine", std::string(4095, 'x') + "\n", std::string(4095, 'x'),
                    PasswordFileProblem::kNone},
        ContentCase{"EmptyFile", "", "", PasswordFileProblem::kEmpty},
        ContentCase{"EmptyFirstLine", "\nsecret\n", "", PasswordFileProblem::kEmpty},
        ContentCase{"OnlyWindowsLineEnd", "\r\nsecret\r\n", "", PasswordFileProblem::kEmpty},
        ContentCase{"OneByteTooMany", std::string(4096, 'x') + "\n", "",
                    PasswordFileProblem::kTooLarge},
        ContentCase{"Huge", std::string(8 << 20, 'x'), "", PasswordFileProblem::kTooLarge}),
    [](const ::testing::TestParamInfo<ContentCase>& info) {
        std::string name = info.param.name;
        // GoogleTest takes only letters, digits and underscores in these names, so the apostrophe
        // of one row has to go.
        std::erase(name, '\'');
        return name;
    });

TEST(PasswordFileTest, SpecialFilesAreRefusedWithoutWaiting) {
    const TempFolder folder;
    const std::string fifo = folder.Child("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No one writes to the FIFO: a reader that opened it blocking would hang here.
    EXPECT_EQ(ReadPasswordFile(fifo).problem, PasswordFileProblem::kNotRegularFile);
    // This device has no end, so reading until the end of the file would never return.
    EXPECT_EQ(ReadPasswordFile("/dev/zero").problem, PasswordFileProblem::kNotRegularFile);
    EXPECT_EQ(ReadPasswordFile(folder.path()).problem, PasswordFileProblem::kNotRegularFile);
    EXPECT_EQ(ReadPasswordFile(folder.Child("missing")).problem, PasswordFileProblem::kCannotOpen);
}

struct ModeCase {
    mode_t mode;
    bool noted;
};

class PasswordFileModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PasswordFileModeTest, FileOthersCanReadIsUsedWithANote) {
    const TempFolder folder;
    const std::string path = folder.WriteFile("password", "secret\n");
    ASSERT_EQ(::chmod(path.c_str(), GetParam().mode), 0);
    const PasswordFile read = ReadPasswordFile(path);
    EXPECT_EQ(read.problem, PasswordFileProblem::kNone);
    EXPECT_EQ(read.password, "secret");
    if (GetParam().noted) {
        EXPECT_NE(read.note.find(path), std::string::npos) << read.note;
        EXPECT_NE(read.note.find("chmod 600"), std::string::npos) << read.note;
    } else {
        EXPECT_EQ(read.note, "");
    }
}

// Reading is what counts: 0640 and 0604 are noted, while 0620, which lets the group write but not
// read, is not.
INSTANTIATE_TEST_SUITE_P(Modes, PasswordFileModeTest,
                         ::testing::Values(ModeCase{0600, false}, ModeCase{0400, false},
                                           ModeCase{0620, false}, ModeCase{0640, true},
                                           ModeCase{0604, true}, ModeCase{0644, true}));

}  // namespace
}  // namespace vellumark::secrets
