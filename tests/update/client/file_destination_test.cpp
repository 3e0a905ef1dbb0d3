// SPDX-License-Identifier: GPL-3.0-or-later
// The file destination on a real file: replaces what was there, claims space without moving the
// write position, and is cut back to what was written.

#include "update/client/file_destination.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/conversation_runner.h"
#include "tests/support/temp_folder.h"

namespace vellumark::update {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempFolder;

TEST(FileDestination, ReplacesAnExistingFile) {
    const TempFolder folder;
    // The older content is 18 bytes long, so the zero length checked below can only come from
    // Create emptying the file, not from the file having been empty already.
    const std::string path = folder.WriteFile("installer", "an older installer");
    auto destination = FileDestination::Create(path);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->Length(), 0);
    destination->Close();
    EXPECT_EQ(ReadWholeFile(path), "");
}

TEST(FileDestination, ExtendClaimsTheSpaceAndWritesStartAtTheBeginning) {
    const TempFolder folder;
    const std::string path = folder.Child("installer");
    auto destination = FileDestination::Create(path);
    ASSERT_NE(destination, nullptr);
    constexpr std::int64_t kSize = 1 << 20;
    ASSERT_TRUE(destination->Extend(kSize));
    EXPECT_EQ(destination->Length(), kSize);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // st_blocks counts units of 512 bytes, so the 1 << 20 bytes need at least 2048 of them. A file
    // that was only made longer would have the right Length but too few blocks.
    EXPECT_GE(static_cast<std::int64_t>(status.st_blocks) * 512, kSize) << "allocated, not sparse";

    // The write must land at offset 0. Had Extend left the position at the end of the claimed
    // space, the cut to 5 bytes would keep five unwritten bytes instead of "hello".
    const WriteResult wrote = destination->Write(std::string_view("hello"));
    EXPECT_TRUE(wrote.ok);
    EXPECT_EQ(wrote.written, 5u);
    ASSERT_TRUE(destination->Truncate(5));
    destination->Close();
    EXPECT_EQ(ReadWholeFile(path), "hello");
}

TEST(FileDestination, CannotBeMadeInAMissingFolder) {
    const TempFolder folder;
    EXPECT_EQ(FileDestination::Create(folder.Child("missing/installer")), nullptr);
}

TEST(FileDestination, NameWithNulIsRefused) {
    const TempFolder folder;
    // The one-character string puts a real NUL inside the path. A system call that takes a C
    // string would stop there and create "a", which the last check rules out.
    const std::string path = folder.Child("a") + std::string(1, '\0') + "b";
    EXPECT_EQ(FileDestination::Create(path), nullptr);
    EXPECT_EQ(ReadWholeFile(folder.Child("a")), std::nullopt) << "no file under the cut name";
}

TEST(FileDestination, FailsOnceClosed) {
    const TempFolder folder;
    auto destination = FileDestination::Create(folder.Child("installer"));
    ASSERT_NE(destination, nullptr);
    destination->Close();
    // A second Close must do no harm. After it each call reports failure in its own way: ok or the
    // result is false, and Length is nullopt rather than 0.
    destination->Close();
    EXPECT_FALSE(destination->Write(std::string_view("x")).ok);
    EXPECT_FALSE(destination->Extend(1));
    EXPECT_FALSE(destination->Truncate(0));
    EXPECT_EQ(destination->Length(), std::nullopt);
}

}  // namespace
}  // namespace vellumark::update
