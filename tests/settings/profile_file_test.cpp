#include "settings/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings/profile_settings.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::TempFolder;

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(ProfileFileTest, CreatesANewFileWithCrLfLines) {
    TempFolder folder;
    const ProfileFile file(folder.Child("Dizirirere.ini"));
    ASSERT_EQ(file.Write("TorvanZovuvu", "top", "32"), ProfileWriteResult::kWritten);
    ASSERT_EQ(file.Write("TorvanZovuvu", "left", "-4"), ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWhole(file.path()), "[TorvanZovuvu]\r\ntop=32\r\nleft=-4\r\n");
    EXPECT_EQ(file.Read("TorvanZovuvu", "left"), "-4");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});
}

TEST(ProfileFileTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    chmod(path.c_str(), 0640);
    const ProfileFile file(path);
    ASSERT_EQ(file.Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWhole(path), "[TorvanZovuvu]\nk=2\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});
}

TEST(ProfileFileTest, ReadOnlyFileIsNeverReplaced) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    chmod(path.c_str(), 0444);  // read-only even for root, who may run the tests
    const ProfileFile file(path);
    EXPECT_EQ(file.Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kReadOnlyFile);
    EXPECT_EQ(ReadWhole(path), "[TorvanZovuvu]\nk=1\n");
    EXPECT_EQ(file.Read("TorvanZovuvu", "k"), "1");
}

TEST(ProfileFileTest, FolderThatCannotTakeTheFileFailsCleanly) {
    TempFolder folder;
    const ProfileFile in_missing_folder(folder.Child("missing/Dizirirere.ini"));
    EXPECT_EQ(in_missing_folder.Write("TorvanZovuvu", "k", "1"),
              ProfileWriteResult::kCannotWriteFile);

    const ProfileFile on_a_folder(folder.MakeFolder("Dizirirere.ini"));
    EXPECT_EQ(on_a_folder.Write("TorvanZovuvu", "k", "1"), ProfileWriteResult::kCannotWriteFile);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});
}

TEST(ProfileFileTest, WritesThroughASymbolicLink) {
    TempFolder folder;
    const std::string target = folder.WriteFile("shared.ini", "[TorvanZovuvu]\nk=1\n");
    const std::string link = folder.Child("Dizirirere.ini");
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(ProfileFile(link).Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kWritten);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWhole(target), "[TorvanZovuvu]\nk=2\n");
}

TEST(ProfileFileTest, WhatCannotBeReadGivesNothing) {
    TempFolder folder;
    EXPECT_EQ(ProfileFile(folder.Child("missing.ini")).Read("TorvanZovuvu", "k"), std::nullopt);
    EXPECT_EQ(ProfileFile(folder.path()).Read("TorvanZovuvu", "k"), std::nullopt);
    // A FIFO would block a reader that does not check what it opens.
    const std::string fifo = folder.Child("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ProfileFile(fifo).Read("TorvanZovuvu", "k"), std::nullopt);
    EXPECT_EQ(ProfileFile(fifo).Write("TorvanZovuvu", "k", "1"),
              ProfileWriteResult::kCannotWriteFile);
}

TEST(ProfileFileTest, GarbageAroundTheSectionSurvivesAWrite) {
    TempFolder folder;
    std::string garbage(2 * 1024 * 1024, 'x');
    garbage[1000] = '\0';
    garbage[5000] = '\xff';
    const std::string original = garbage + "\n[TorvanZovuvu]\nk=1\n" + garbage;
    const std::string path = folder.WriteFile("Dizirirere.ini", original);
    const ProfileFile file(path);
    EXPECT_EQ(file.Read("TorvanZovuvu", "k"), "1");
    EXPECT_EQ(file.Read("TorvanZovuvu", "missing"), std::nullopt);
    ASSERT_EQ(file.Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWhole(path), garbage + "\n[TorvanZovuvu]\nk=2\n" + garbage);
}

TEST(ProfileFileTest, UnreadableFileIsNotOverwritten) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    chmod(path.c_str(), 0200);
    EXPECT_EQ(ProfileFile(path).Write("TorvanZovuvu", "k", "2"),
              ProfileWriteResult::kCannotReadFile);
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadWhole(path), "[TorvanZovuvu]\nk=1\n");
}

struct StoredNumberCase {
    const char* stored;
    std::optional<std::int32_t> number;  // nothing: the text is not a number
};

std::ostream& operator<<(std::ostream& out, const StoredNumberCase& c) {
    return out << '"' << c.stored << '"';
}

class StoredNumberTest : public testing::TestWithParam<StoredNumberCase> {};

TEST_P(StoredNumberTest, ReadsWithTheProgramsRules) {
    TempFolder folder;
    ProfileSettings settings("TorvanZovuvu");
    settings.SetPath(folder.WriteFile(
        "Dizirirere.ini", std::string("[TorvanZovuvu]\nk=") + GetParam().stored + "\n"));
    const auto number = GetParam().number;
    EXPECT_EQ(settings.ReadInteger("k", 7), number.value_or(7));
    EXPECT_EQ(settings.ReadBool("k", true), number ? *number != 0 : true);
    EXPECT_EQ(settings.ReadBool("k", false), number ? *number != 0 : false);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredNumberTest,
    testing::Values(StoredNumberCase{"32", 32}, StoredNumberCase{"0x20", 32},
                    StoredNumberCase{"0X20", 32}, StoredNumberCase{"$20", 32},
                    StoredNumberCase{"0", 0}, StoredNumberCase{"2", 2}, StoredNumberCase{"-1", -1},
                    StoredNumberCase{"abc", std::nullopt}, StoredNumberCase{"", std::nullopt},
                    StoredNumberCase{"yes", std::nullopt}, StoredNumberCase{"0x", std::nullopt},
                    StoredNumberCase{"00x20", std::nullopt}));

TEST(ProfileSettingsTest, TextsAndMissingKeys) {
    TempFolder folder;
    ProfileSettings settings("TorvanZovuvu");
    settings.SetPath(folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nthumb_folder=\n"));
    EXPECT_EQ(settings.ReadString("thumb_folder", "Folder containing thumbnails"), "");
    EXPECT_EQ(settings.ReadString("files_folder", "Folder containing the pictures"),
              "Folder containing the pictures");
    EXPECT_EQ(settings.ReadInteger("top", -3), -3);
    EXPECT_FALSE(settings.ReadBool("check1", false));
}

TEST(ProfileSettingsTest, WritesTheProgramsEncodings) {
    TempFolder folder;
    ProfileSettings settings("TorvanZovuvu");
    settings.SetPath(folder.Child("Dizirirere.ini"));
    ASSERT_EQ(settings.WriteInteger("top", -32), ProfileWriteResult::kWritten);
    ASSERT_EQ(settings.WriteBool("check1", true), ProfileWriteResult::kWritten);
    ASSERT_EQ(settings.WriteBool("check2", false), ProfileWriteResult::kWritten);
    ASSERT_EQ(settings.WriteString("duration", "abc"), ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWhole(settings.path()),
              "[TorvanZovuvu]\r\ntop=-32\r\ncheck1=1\r\ncheck2=0\r\nduration=abc\r\n");
}

TEST(ProfileSettingsTest, WithoutAPathNothingIsReadOrWritten) {
    TempFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const ProfileSettings settings("TorvanZovuvu");
    EXPECT_EQ(settings.WriteString("k", "v"), ProfileWriteResult::kWritten);
    EXPECT_EQ(settings.ReadString("k", "default"), "default");
    EXPECT_EQ(settings.ReadInteger("k", 3), 3);
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace vellumark
