// SPDX-License-Identifier: GPL-3.0-or-later
// Files to and from a real sshd: names that could turn into other commands or arguments must
// arrive as exactly one name, and every operation must do what it says on the server's disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/website/transfer/sftp_site_fixture.h"

namespace vellumark::website {
namespace {

using testing_support::ReadWholeFile;

// Runs file operations against a real sshd and checks the outcome both through the SFTP connection
// and on the server's disk, since the site folder is local. The one test makes a nested folder,
// then takes each odd name through upload, Replace, SizeOf, List, Download and Remove. ModeOf and
// FindEntry fetch the permission bits and listing entries to compare. Each name is removed before
// the next is tried, so the last listing must hold the canary alone.
unsigned ModeOf(const std::string& path) {
    struct stat info {};
    // A failed stat gives 0, which equals neither 0755 nor 0644, so a missing file fails the mode
    // checks.
    if (::stat(path.c_str(), &info) != 0) return 0;
    // Drops the file type bits: a regular file's 0100644 becomes 0644.
    return info.st_mode & 07777U;
}

// The pointer goes into the caller's vector, so it is valid only while that vector is unchanged;
// nullptr means no such name.
const RemoteEntry* FindEntry(const std::vector<RemoteEntry>& entries, const std::string& name) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const RemoteEntry& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

class SftpFilesTest : public SftpSiteFixture {};

TEST_F(SftpFilesTest, OddNamesMakeTheWholeRoundTripAsOneName) {
    const std::vector<std::string> names = {
        "with space.jpg",
        "quote\"d.jpg",
        "single'quote.jpg",
        "back\\slash.jpg",
        "-leading-dash",
        "\"; rm x",
        "caf\xe9-latin1.jpg",
        "trailing space ",
        " leading space",
        "*star",
        "100%.jpg",
        "a?b#c",
        "x -> y",
        "\\\"",
        "'",
        "~tilde",
    };
    std::unique_ptr<RemoteSite> site = OpenSite();
    ASSERT_TRUE(site->MakeFolders("odd folder/deeper").ok());
    const std::string folder = site_folder + "/odd folder/deeper";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(ModeOf(site_folder + "/odd folder"), 0755U);
    // A file the "; rm x" name would remove if it were read as a command.
    const std::string canary = folder + "/x";
    std::filesystem::copy_file(server.client_key() + ".pub", canary);

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = "odd folder/deeper/" + name;
        const std::string local = std::string(folder).append("/").append(name);
        const std::string first = "first version of " + name;
        // The prefix is 26 bytes against 17 for the first version, so a size left over from the
        // first upload cannot pass for this one.
        const std::string second = "second, longer version of " + name;

        ASSERT_TRUE(site->UploadBytes(first, path + ".part").ok());
        // For "trailing space " the temporary name has its space in the middle; only this target
        // puts it last.
        SiteResult replaced = site->Replace(path + ".part", path);
        ASSERT_TRUE(replaced.ok()) << replaced.message;
        EXPECT_EQ(ReadWholeFile(local), first);
        EXPECT_EQ(ModeOf(local), 0644U);
        // Again, now onto the file that is there.
        ASSERT_TRUE(site->UploadBytes(second, path + ".part").ok());
        replaced = site->Replace(path + ".part", path);
        ASSERT_TRUE(replaced.ok()) << replaced.message;
        EXPECT_EQ(ReadWholeFile(local), second);
        EXPECT_FALSE(std::filesystem::exists(local + ".part"));

        std::optional<std::uint64_t> size;
        ASSERT_TRUE(site->SizeOf(path, size).ok());
        EXPECT_EQ(size, second.size());
        std::vector<RemoteEntry> entries;
        ASSERT_TRUE(site->List("odd folder/deeper", entries).ok());
        const RemoteEntry* entry = FindEntry(entries, name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->size, second.size());
        EXPECT_FALSE(entry->is_folder);
        std::string downloaded;
        ASSERT_TRUE(site->Download(path, 1000, downloaded).ok());
        EXPECT_EQ(downloaded, second);

        const SiteResult removed = site->Remove(path);
        ASSERT_TRUE(removed.ok()) << removed.message;
        EXPECT_FALSE(std::filesystem::exists(local));
        // A missing file is a success with no size, and `size` still holds the old value here, so
        // the call has to clear it.
        ASSERT_TRUE(site->SizeOf(path, size).ok());
        EXPECT_EQ(size, std::nullopt);
    }
    EXPECT_TRUE(std::filesystem::exists(canary));
    std::vector<RemoteEntry> left;
    ASSERT_TRUE(site->List("odd folder/deeper", left).ok());
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0].name, "x");
}

}  // namespace
}  // namespace vellumark::website
