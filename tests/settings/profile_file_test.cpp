// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/profile_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings/profile_settings.h"
#include "tests/support/failing_file_system.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace vellumark {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempFolder;

// Checks reading and writing of ini files on a real file system by the result returned, the bytes
// left in the file and the names left in its folder. ProfileFile works on a path and is told the
// section with each call; ProfileSettings holds both and adds types, defaults and batches;
// ReplaceFileContent is also tested directly, as the step that swaps in new content. Most tests
// fill a TempFolder, act through one of these, then compare using ReadWholeFile and FolderEntries.
// Failing disks and missing privileges are simulated by helpers from testing_support.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no set order, so they are sorted to compare with a fixed
    // list. Names that begin with a dot are included, which is how a leftover temporary file shows
    // up.
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
// regular file's 0100640 becomes 0640. The struct starts zeroed, so a path that stat cannot reach
// gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(ProfileFileTest, CreatesANewFileWithCrLfLines) {
    TempFolder folder;
    const ProfileFile file(folder.Child("Dizirirere.ini"));
    ASSERT_EQ(file.Write("TorvanZovuvu", "top", "32"), ProfileWriteResult::kWritten);
    // This write finds the file made by the first one: the key goes below the existing one, under
    // the same section header and with the same line ending.
    ASSERT_EQ(file.Write("TorvanZovuvu", "left", "-4"), ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWholeFile(file.path()), "[TorvanZovuvu]\r\ntop=32\r\nleft=-4\r\n");
    EXPECT_EQ(file.Read("TorvanZovuvu", "left"), "-4");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});
}

// The parameter picks how the temporary file is made, so each test here runs once for either way
// and expects the same outcome.
class ReplacementTest : public testing::TestWithParam<TemporaryKind> {};

TEST_P(ReplacementTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    // A mode other than 0600 is chosen so that a replacement created with a fixed private mode
    // would be noticed.
    chmod(path.c_str(), 0640);
    const ProfileFile file(path, GetParam());
    ASSERT_EQ(file.Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kWritten);
    // The file came with bare newlines and keeps them; CR LF is what a newly created file gets.
    EXPECT_EQ(ReadWholeFile(path), "[TorvanZovuvu]\nk=2\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});
}

// The process id of a process that has ended.
pid_t EndedProcess() {
    const pid_t child = fork();
    // _exit leaves the child without running the exit handlers or flushing the output buffers it
    // inherited from the test program.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child stays a zombie whose id still answers to kill(pid,
    // 0), so the id would not yet count as gone.
    waitpid(child, nullptr, 0);
    return child;
}

// A temporary's name carries the file it is for and the process id of its writer. Three leftovers
// differ in just these parts: right file and ended writer, right file and running writer (this
// test itself), other file and ended writer. Only the first may be removed.
TEST_P(ReplacementTest, NextWriteRemovesTemporariesOfEndedWritersOnly) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    const std::string orphan = ".Dizirirere.ini.replacing." + std::to_string(EndedProcess()) + ".7";
    const std::string running = ".Dizirirere.ini.replacing." + std::to_string(getpid()) + ".7";
    const std::string other_file = ".other.ini.replacing." + std::to_string(EndedProcess()) + ".7";
    for (const std::string& name : {orphan, running, other_file})
        folder.WriteFile(name, "half a file");
    // If the naming scheme changed, the test would stop here and not go on with an orphan that no
    // longer looks like one.
    ASSERT_TRUE(IsReplacementTemporary(orphan, "Dizirirere.ini"));
    EXPECT_FALSE(IsReplacementTemporary(other_file, "Dizirirere.ini"));
    // The part after "replacing." has to be a number; a letter there means the file is not one of
    // these temporaries.
    EXPECT_FALSE(IsReplacementTemporary(".Dizirirere.ini.replacing.x.7", "Dizirirere.ini"));

    ASSERT_EQ(ProfileFile(path, GetParam()).Write("TorvanZovuvu", "k", "2"),
              ProfileWriteResult::kWritten);
    // A writer that still runs may be about to rename its file: that one stays.
    std::vector<std::string> expected = {other_file, running, "Dizirirere.ini"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(folder.path()), expected);
}

// A rename that fails (a folder stands where the file goes) and a write that fails (the disk
// takes no more) leave the folder as it was: no temporary file behind, the old content whole.
TEST_P(ReplacementTest, AFailedReplacementLeavesNoTemporaryFile) {
    TempFolder folder;
    // A file cannot be renamed over a folder, so the folder standing under the target's name makes
    // the replacement fail.
    const std::string in_the_way = folder.MakeFolder("Dizirirere.ini");
    folder.WriteFile("Dizirirere.ini/inside", "x");
    const FileKeeping keeping{.mode = 0600, .owner = std::nullopt, .group = std::nullopt};
    EXPECT_FALSE(ReplaceFileContent(in_the_way, "[TorvanZovuvu]\nk=2\n", keeping, GetParam()));
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});

    TempFolder other;
    const std::string path = other.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    // 64 * 1024 = 65536 bytes against a limit of 4096: the content is sixteen times what a file
    // may hold, so it cannot be written whole.
    const std::string too_large(std::size_t{64} * 1024, 'x');
    const TemporaryKind kind = GetParam();
    // The lambda is true when the replacement reports failure. What is left in the folder is
    // checked afterwards, outside the simulated limit.
    EXPECT_TRUE(testing_support::HoldsWhenFilesFail({.largest_file = 4096}, [&] {
        return !ReplaceFileContent(path, too_large, keeping, kind);
    }));
    EXPECT_EQ(ReadWholeFile(path), "[TorvanZovuvu]\nk=1\n");
    EXPECT_EQ(FolderEntries(other.path()), std::vector<std::string>{"Dizirirere.ini"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplacementTest,
                         testing::Values(TemporaryKind::kUnnamedWherePossible,
                                         TemporaryKind::kNamed),
                         [](const auto& info) {
                             return info.param == TemporaryKind::kNamed ? "Named" : "Unnamed";
                         });

// Where the file system has no unnamed files, the named way is taken instead.
TEST(ProfileFileTest, ReplacesThroughANamedFileWhereNoUnnamedOneCanBeMade) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    const std::string& folder_path = folder.path();
    EXPECT_TRUE(testing_support::HoldsWhenFilesFail({.no_unnamed_files = true}, [&] {
        // The stand-in must hold, or this test would prove nothing.
        const int unnamed = open(folder_path.c_str(), O_TMPFILE | O_WRONLY, 0600);
        // EOPNOTSUPP is how open reports a file system without O_TMPFILE. If the open succeeds or
        // fails for another reason, the lambda returns false and the test fails.
        if (unnamed >= 0 || errno != EOPNOTSUPP) return false;
        // No kind is passed, so this exercises the default choice together with its way out.
        return ProfileFile(path).Write("TorvanZovuvu", "k", "2") == ProfileWriteResult::kWritten;
    }));
    EXPECT_EQ(ReadWholeFile(path), "[TorvanZovuvu]\nk=2\n");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});
}

// A file as people keep it: comments, other sections, keys the program does not know.
constexpr std::string_view kKeptFile =
    "; my settings\r\n"
    "[Other]\r\n"
    "top=9\r\n"
    "[TorvanZovuvu]\r\n"
    "TOP = 0x20\r\n"
    "unknown=kept\r\n"
    "thumb_folder=/old\r\n"
    "\r\n"
    "[Last]\r\n"
    "x=1\r\n";

// The line "TOP = 0x20" is found by "top" whatever the case, keeps its own spelling and becomes
// "TOP=32". The same key under [Other] stays 9. Keys that are new to the section go after its last
// entry and before the blank line, so the gap in front of [Last] remains.
TEST(ProfileFileBatchTest, WritesEveryKeyInOneGoKeepingTheRest) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", std::string(kKeptFile));
    chmod(path.c_str(), 0600);
    ProfileSettings settings("TorvanZovuvu");
    settings.SetPath(path);
    ProfileChanges changes;
    changes.SetInteger("top", 32);
    // Blanks at both ends would be lost in a plain value, so the value is stored in double quotes,
    // and reading takes the quotes off again.
    changes.SetString("thumb_folder", " /home/ann/my pics ");
    changes.SetBool("check1", true);
    changes.SetString("duration", "");
    const ProfileBatchResult result = settings.Write(changes);
    EXPECT_EQ(result.result, ProfileWriteResult::kWritten);
    EXPECT_TRUE(result.unstored_keys.empty());
    EXPECT_EQ(ReadWholeFile(path),
              "; my settings\r\n"
              "[Other]\r\n"
              "top=9\r\n"
              "[TorvanZovuvu]\r\n"
              "TOP=32\r\n"
              "unknown=kept\r\n"
              "thumb_folder=\" /home/ann/my pics \"\r\n"
              "check1=1\r\n"
              "duration=\r\n"
              "\r\n"
              "[Last]\r\n"
              "x=1\r\n");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});

    const ProfileSnapshot snapshot = settings.ReadAll();
    EXPECT_EQ(snapshot.ReadInteger("top", 0), 32);
    EXPECT_EQ(snapshot.ReadString("thumb_folder", ""), " /home/ann/my pics ");
    EXPECT_TRUE(snapshot.ReadBool("check1", false));
    // A key stored with nothing after the equals sign counts as present: the result is the empty
    // text, not the default 5000. The missing key below does get its default.
    EXPECT_EQ(snapshot.ReadString("duration", "5000"), "");
    EXPECT_EQ(snapshot.ReadString("missing", "fallback"), "fallback");
}

// "B" matches the stored "b" and both values are equal, so there is nothing to change. The result
// is still kWritten: it says that the values are stored, not that the file was touched.
TEST(ProfileFileBatchTest, SavingWhatIsStoredLeavesTheFileUntouched) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\r\na=1\r\nb=x\r\n");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const profile::Entry same[] = {{"a", "1"}, {"B", "x"}};
    EXPECT_EQ(ProfileFile(path).Write("TorvanZovuvu", same).result, ProfileWriteResult::kWritten);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A replacement puts a new file under the old name, which would show as another inode number.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
}

TEST(ProfileFileBatchTest, ReadOnlyFileIsNeverReplaced) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", std::string(kKeptFile));
    // Without write permission for anyone, the file is refused even though its folder would allow
    // another file to be renamed over it.
    chmod(path.c_str(), 0444);
    const profile::Entry entries[] = {{"top", "1"}, {"left", "2"}};
    EXPECT_EQ(ProfileFile(path).Write("TorvanZovuvu", entries).result,
              ProfileWriteResult::kReadOnlyFile);
    EXPECT_EQ(ReadWholeFile(path), kKeptFile);
}

TEST(ProfileFileBatchTest, ValueWithALineBreakIsRefusedAndTheOtherKeysWritten) {
    // A folder name may hold a line break on Linux; written raw it would add a section.
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", std::string(kKeptFile));
    ProfileSettings settings("TorvanZovuvu");
    settings.SetPath(path);
    ProfileChanges changes;
    changes.SetInteger("top", 1);
    // Written raw, this value would end at "/pics", open a second [TorvanZovuvu] section and set
    // unknown to "lost" there.
    changes.SetString("thumb_folder", "/pics\n[TorvanZovuvu]\nunknown=lost");
    // A carriage return alone also counts as a line break.
    changes.SetString("files_folder", "/a\rb");
    changes.SetInteger("left", 2);
    const ProfileBatchResult result = settings.Write(changes);
    // The result names the refusal although top and left were stored; unstored_keys tells which
    // keys were left out, in the order they were set.
    EXPECT_EQ(result.result, ProfileWriteResult::kValueHasLineBreak);
    EXPECT_EQ(result.unstored_keys, (std::vector<std::string>{"thumb_folder", "files_folder"}));

    const ProfileSnapshot snapshot = settings.ReadAll();
    EXPECT_EQ(snapshot.ReadInteger("top", 0), 1);
    EXPECT_EQ(snapshot.ReadInteger("left", 0), 2);
    // A refused key keeps what the file had: "/old" stays for this one, while files_folder was
    // never there and gives its default.
    EXPECT_EQ(snapshot.ReadString("thumb_folder", ""), "/old");
    EXPECT_EQ(snapshot.ReadString("files_folder", "missing"), "missing");
    EXPECT_EQ(snapshot.ReadString("unknown", ""), "kept");
    EXPECT_EQ(ProfileFile(path).Read("Last", "x"), "1");
    const std::string written = ReadWholeFile(path).value_or("");
    // One bracket each for [Other], [TorvanZovuvu] and [Last]; a fourth would mean that part of a
    // value had become a section.
    EXPECT_EQ(std::count(written.begin(), written.end(), '['), 3) << written;

    // One key at a time: refused, and the file left as it was.
    EXPECT_EQ(settings.WriteString("top", "7\r\nleft=8"), ProfileWriteResult::kValueHasLineBreak);
    EXPECT_EQ(ReadWholeFile(path), written);
}

TEST(ProfileFileBatchTest, BytesThatAreNotUtf8ComeBackUnchanged) {
    TempFolder folder;
    ProfileSettings settings("TorvanZovuvu");
    settings.SetPath(folder.Child("Dizirirere.ini"));
    // Neither this text nor the next is valid UTF-8: 0xE9 at the end lacks its following bytes,
    // and 0xFF and 0xFE do not occur in UTF-8 at all. File names on Linux may hold such bytes, so
    // settings have to carry them unchanged.
    const std::string latin1 = "/home/ann/caf\xE9";
    const std::string ff = "/pics/\xFF\xFE";
    ProfileChanges changes;
    changes.SetString("thumb_folder", latin1);
    changes.SetString("files_folder", ff);
    ASSERT_EQ(settings.Write(changes).result, ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWholeFile(settings.path()),
              "[TorvanZovuvu]\r\nthumb_folder=" + latin1 + "\r\nfiles_folder=" + ff + "\r\n");
    EXPECT_EQ(settings.ReadAll().ReadString("thumb_folder", ""), latin1);
    EXPECT_EQ(settings.ReadString("files_folder", ""), ff);

    // Read and written back unchanged: the file stays as it was, byte for byte.
    const std::string before = ReadWholeFile(settings.path()).value_or("");
    ProfileChanges again;
    again.SetString("thumb_folder", settings.ReadAll().ReadString("thumb_folder", ""));
    // Each value takes the full way from file to string and back, so a conversion that replaced
    // odd bytes would change the file here.
    again.SetString("files_folder", settings.ReadAll().ReadString("files_folder", ""));
    ASSERT_EQ(settings.Write(again).result, ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWholeFile(settings.path()), before);
}

TEST(ProfileFileTest, ReadOnlyFileIsNeverReplaced) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    chmod(path.c_str(), 0444);  // read-only even for root, who may run the tests
    const ProfileFile file(path);
    EXPECT_EQ(file.Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kReadOnlyFile);
    EXPECT_EQ(ReadWholeFile(path), "[TorvanZovuvu]\nk=1\n");
    EXPECT_EQ(file.Read("TorvanZovuvu", "k"), "1");
}

TEST(ProfileFileTest, FolderThatCannotTakeTheFileFailsCleanly) {
    TempFolder folder;
    // The parent folder does not exist, and the write fails without creating it.
    const ProfileFile in_missing_folder(folder.Child("missing/Dizirirere.ini"));
    EXPECT_EQ(in_missing_folder.Write("TorvanZovuvu", "k", "1"),
              ProfileWriteResult::kCannotWriteFile);

    const ProfileFile on_a_folder(folder.MakeFolder("Dizirirere.ini"));
    EXPECT_EQ(on_a_folder.Write("TorvanZovuvu", "k", "1"), ProfileWriteResult::kCannotWriteFile);
    // The one entry is the folder made above: neither failed write left a temporary file beside
    // it.
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"});
}

TEST(ProfileFileTest, WritesThroughASymbolicLink) {
    TempFolder folder;
    const std::string target = folder.WriteFile("shared.ini", "[TorvanZovuvu]\nk=1\n");
    const std::string link = folder.Child("Dizirirere.ini");
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(ProfileFile(link).Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kWritten);
    // A new file renamed over the link itself would turn it into a regular file and leave
    // shared.ini with the old value, so the replacement has to happen at the link's target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(target), "[TorvanZovuvu]\nk=2\n");
}

struct Ownership {
    uid_t owner;
    gid_t group;
    mode_t mode;
};

// As in ModeOf, the type bits are masked off, and a failed stat gives zeros, which would read as a
// file owned by root.
Ownership OwnershipOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

TEST(ProfileFileTest, WritingThroughALinkKeepsTheTargetsOwnerAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the target to another user";
    TempFolder folder;
    const std::string target = folder.WriteFile("shared.ini", "[TorvanZovuvu]\nk=1\n");
    // Both ids differ from root's 0, so a replacement file that was not handed back to its owner
    // would show up below.
    ASSERT_EQ(chown(target.c_str(), 4242, 4343), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A relative link, as "ln -s shared.ini Dizirirere.ini" makes.
    const std::string link = folder.Child("Dizirirere.ini");
    // Such a target is relative to the folder of the link, not to the working directory of the
    // tests.
    std::filesystem::create_symlink("shared.ini", link);

    ProfileChanges changes;
    changes.SetString("k", "2");
    changes.SetString("j", "3");
    ProfileSettings settings("TorvanZovuvu");
    settings.SetPath(link);
    ASSERT_EQ(settings.Write(changes).result, ProfileWriteResult::kWritten);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(target), "[TorvanZovuvu]\nk=2\nj=3\n");
    const Ownership kept = OwnershipOf(target);
    EXPECT_EQ(kept.owner, 4242u);
    EXPECT_EQ(kept.group, 4343u);
    EXPECT_EQ(kept.mode, 0640u);
}

TEST(ProfileFileTest, LinkToAFileNotYetMadeCreatesIt) {
    TempFolder folder;
    const std::string link = folder.Child("Dizirirere.ini");
    // The link points to a name that does not exist yet. The write has to create that file, with
    // CR LF as for any new one, and leave the link in place.
    std::filesystem::create_symlink(folder.Child("elsewhere.ini"), link);
    ASSERT_EQ(ProfileFile(link).Write("TorvanZovuvu", "k", "1"), ProfileWriteResult::kWritten);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(folder.Child("elsewhere.ini")), "[TorvanZovuvu]\r\nk=1\r\n");

    // A loop of links is no file to write.
    const std::string loop = folder.Child("loop.ini");
    // The link names itself, so following it never reaches a file.
    std::filesystem::create_symlink(loop, loop);
    EXPECT_EQ(ProfileFile(loop).Write("TorvanZovuvu", "k", "1"),
              ProfileWriteResult::kCannotWriteFile);
}

TEST(ProfileFileTest, WhatCannotBeReadGivesNothing) {
    TempFolder folder;
    EXPECT_EQ(ProfileFile(folder.Child("missing.ini")).Read("TorvanZovuvu", "k"), std::nullopt);
    // A folder can be opened for reading on Linux although it has no content to read, so it has to
    // come out as nothing too.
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
    // One line of 2 * 1024 * 1024 = 2097152 bytes, with a zero byte and a 0xFF put into it. Code
    // that treated the content as a C string would stop at byte 1000 and lose the section after
    // it.
    std::string garbage(std::size_t{2} * 1024 * 1024, 'x');
    garbage[1000] = '\0';
    garbage[5000] = '\xff';
    // The second block falls inside the section, as a line without an equals sign. It is no key,
    // yet it has to survive the write like the block in front.
    const std::string original = garbage + "\n[TorvanZovuvu]\nk=1\n" + garbage;
    const std::string path = folder.WriteFile("Dizirirere.ini", original);
    const ProfileFile file(path);
    EXPECT_EQ(file.Read("TorvanZovuvu", "k"), "1");
    EXPECT_EQ(file.Read("TorvanZovuvu", "missing"), std::nullopt);
    ASSERT_EQ(file.Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWholeFile(path), garbage + "\n[TorvanZovuvu]\nk=2\n" + garbage);
}

// A file far larger than any settings file is not read, and so is not overwritten either: its
// bytes stay as they are.
TEST(ProfileFileTest, AFileTooLargeToReadIsNeitherReadNorOverwritten) {
    TempFolder folder;
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    // Growing the file fills it with zero bytes, so it ends up one byte over the limit while the
    // valid section stays at its start.
    std::filesystem::resize_file(path, kMaxSettingsFileBytes + 1);
    const ProfileFile file(path);
    // CanRead lets a caller find out beforehand; Read gives the same nothing as for a missing key,
    // so it cannot tell the two apart.
    EXPECT_FALSE(file.CanRead());
    EXPECT_EQ(file.Read("TorvanZovuvu", "k"), std::nullopt);
    EXPECT_EQ(file.Write("TorvanZovuvu", "k", "2"), ProfileWriteResult::kCannotReadFile);
    EXPECT_EQ(std::filesystem::file_size(path), kMaxSettingsFileBytes + 1);
    // The 19 bytes are the header line, 14 characters and a newline, and the 4 bytes of "k=1" with
    // its newline.
    EXPECT_EQ(ReadWholeFile(path).value_or("").substr(0, 19), "[TorvanZovuvu]\nk=1\n");
}

// A file that may be written but not read cannot be kept whole, so it is left alone. Checked
// without privileges: root reads every file.
TEST(ProfileFileTest, UnreadableFileIsNotOverwritten) {
    TempFolder folder;
    // Other users must be able to get into the folder, or the write would fail because of the
    // folder and not because of the file's mode.
    testing_support::OpenToOthers(folder.path());
    const std::string path = folder.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\nk=1\n");
    // 0622 lets others write but not read, so the write bit alone must not be enough to go ahead.
    chmod(path.c_str(), 0622);
    EXPECT_TRUE(testing_support::HoldsWithoutPrivileges([&] {
        return ProfileFile(path).Write("TorvanZovuvu", "k", "2") ==
               ProfileWriteResult::kCannotReadFile;
    }));
    EXPECT_EQ(ReadWholeFile(path), "[TorvanZovuvu]\nk=1\n");
}

struct StoredNumberCase {
    const char* stored;
    std::optional<std::int32_t> number;  // nothing: the text is not a number
};

// GoogleTest prints a failing parameter with this operator and would otherwise show raw bytes. It
// is found by the argument's type, so it stays in the namespace of StoredNumberCase.
std::ostream& operator<<(std::ostream& out, const StoredNumberCase& c) {
    return out << '"' << c.stored << '"';
}

class StoredNumberTest : public testing::TestWithParam<StoredNumberCase> {};

// The default 7 is not among the numbers in the table, so getting it means the text was refused.
// Booleans are read with both defaults for the same reason: "2" gives true twice, "0" gives false
// twice, and "abc" gives back whichever default was passed.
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

// Hexadecimal may start with 0x, 0X or $, so "$20" is 2 * 16 = 32. A prefix without digits, a zero
// too many before the x, an empty text and a word are no numbers.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredNumberTest,
    testing::Values(StoredNumberCase{"32", 32}, StoredNumberCase{"0x20", 32},
                    StoredNumberCase{"0X20", 32}, StoredNumberCase{"$20", 32},
                    StoredNumberCase{"0", 0}, StoredNumberCase{"2", 2}, StoredNumberCase{"-1", -1},
                    StoredNumberCase{"abc", std::nullopt}, StoredNumberCase{"", std::nullopt},
                    StoredNumberCase{"yes", std::nullopt}, StoredNumberCase{"0x", std::nullopt},
                    StoredNumberCase{"00x20", std::nullopt}));

// An empty stored text is returned as it is; only a key that is absent falls back to the caller's
// default.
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

// Numbers are stored in decimal with their sign and booleans as 1 or 0. The exact bytes are
// compared because reading back alone would not show a change of format.
TEST(ProfileSettingsTest, WritesTheProgramsEncodings) {
    TempFolder folder;
    ProfileSettings settings("TorvanZovuvu");
    settings.SetPath(folder.Child("Dizirirere.ini"));
    ASSERT_EQ(settings.WriteInteger("top", -32), ProfileWriteResult::kWritten);
    ASSERT_EQ(settings.WriteBool("check1", true), ProfileWriteResult::kWritten);
    ASSERT_EQ(settings.WriteBool("check2", false), ProfileWriteResult::kWritten);
    ASSERT_EQ(settings.WriteString("duration", "abc"), ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadWholeFile(settings.path()),
              "[TorvanZovuvu]\r\ntop=-32\r\ncheck1=1\r\ncheck2=0\r\nduration=abc\r\n");
}

TEST(ProfileSettingsTest, WithoutAPathNothingIsReadOrWritten) {
    TempFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    // Without a path, a write that went ahead anyway would most likely land in the working
    // directory, so that is moved to the empty folder, where a stray file can be seen.
    std::filesystem::current_path(folder.path());
    const ProfileSettings settings("TorvanZovuvu");
    // With no path set, the write reports success and the value is dropped: the reads that follow
    // give their defaults.
    EXPECT_EQ(settings.WriteString("k", "v"), ProfileWriteResult::kWritten);
    EXPECT_EQ(settings.ReadString("k", "default"), "default");
    EXPECT_EQ(settings.ReadInteger("k", 3), 3);
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
    // The working directory belongs to the whole process, so it is put back for the tests that run
    // after this one.
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace vellumark
