// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/publish_sites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempFolder;

// The window's own keys as a saved file holds them, CR LF and all: nothing here may move.
constexpr std::string_view kWindowKeys =
    "[Dizirirere]\r\nThumbsFolder=/home/ann/thumbs\r\nPicsFolder=/home/ann/caf\xE9\r\n";

// Spaces before, after and inside the key file path, and an empty pin, make the round trip fail if
// reading or writing trims a value or drops an empty one. Both flags are the opposite of those in
// FtpSite, so a mix-up between the two sites or the two flags shows in the comparison.
PublishSite SftpSite() {
    return {.name = "My server",
            .address = "sftp://ann@example.org:22/var/www/html",
            .web_address = "https://example.org",
            .login = "key",
            .key_file = " /home/ann/.ssh/id ed25519 ",
            .page = "/gallery/index.html",
            .pin = "",
            .delete_missing = true,
            .plain_ftp_accepted = false};
}

// The name opens with a double quote and ends in the byte 0xFF, which no UTF-8 text can hold, and
// the pin contains '=', the sign that parts key from value. They come back equal only if the
// profile code keeps quotes and raw bytes and splits a line at its first '='.
PublishSite FtpSite() {
    return {.name = "\"Old\" host \xFF",
            .address = "ftp://ann@old.example.net/htdocs",
            .web_address = "http://old.example.net",
            .login = "password",
            .key_file = "",
            .page = "",
            .pin = "sha256//n3Vn0aM1o+0jl1r0jKSsmB8/3DP0w3lGRzJSc0tZ0A8=",
            .delete_missing = false,
            .plain_ftp_accepted = true};
}

bool Holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(PublishSitesTest, RoundTripAfterTheWindowsKeysWhichStayByteForByte) {
    TempFolder folder;
    const ProfileFile file(folder.WriteFile("settings.ini", kWindowKeys));
    // The choice counts from zero here, so 1 is the FTP site. Zero would prove little, since it is
    // also what a missing choice reads as.
    const PublishSites sites{.sites = {SftpSite(), FtpSite()}, .chosen = 1};

    ASSERT_EQ(WritePublishSites(file, sites).result, ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadPublishSites(file), sites);
    const std::string text = ReadWholeFile(file.path()).value_or("");
    // This one check covers two things: the window's bytes are unmoved, and the new section header
    // follows straight after their last CR LF with no blank line between.
    EXPECT_TRUE(text.starts_with(std::string(kWindowKeys) + "[Publish]\r\n")) << text;
}

// Three sites, then one, then none go into the same file, so the later writes have keys of an
// earlier one to clear away.
TEST(PublishSitesTest, ASiteRemovedLeavesNoKeysBehind) {
    TempFolder folder;
    const ProfileFile file(folder.WriteFile("settings.ini", kWindowKeys));
    PublishSite third = SftpSite();
    // An address of its own lets the search below tell the third site's leftovers from the first
    // site's, which share their other fields.
    third.address = "sftp://ann@third.example.com/www";
    ASSERT_EQ(
        WritePublishSites(file, {.sites = {SftpSite(), FtpSite(), third}, .chosen = 2}).result,
        ProfileWriteResult::kWritten);

    const PublishSites fewer{.sites = {SftpSite()}, .chosen = 0};
    ASSERT_EQ(WritePublishSites(file, fewer).result, ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadPublishSites(file), fewer);
    const std::string text = ReadWholeFile(file.path()).value_or("");
    // Numbered keys start with "Site" and the number, so this search finds any leftover key of the
    // second site, whatever its field.
    EXPECT_FALSE(Holds(text, "Site2")) << text;
    EXPECT_FALSE(Holds(text, "third.example.com")) << text;

    // An empty list is a valid thing to write: it must also remove the last site, and reading then
    // gives the same as a fresh PublishSites.
    ASSERT_EQ(WritePublishSites(file, {}).result, ProfileWriteResult::kWritten);
    EXPECT_EQ(ReadPublishSites(file), PublishSites{});
    EXPECT_FALSE(Holds(ReadWholeFile(file.path()).value_or(""), "example.org"));
}

TEST(PublishSitesTest, APasswordInAnAddressIsNeverWrittenNorRead) {
    TempFolder folder;
    const ProfileFile file(folder.Child("settings.ini"));
    PublishSite site = SftpSite();
    // The password itself holds an '@'. Cutting at the first '@' would leave a piece of it in
    // front of the host, so the cut has to reach the last '@' before the path.
    site.address = "sftp://ann:s3cr@t@example.org:22/var/www";
    ASSERT_EQ(WritePublishSites(file, {.sites = {site}}).result, ProfileWriteResult::kWritten);
    EXPECT_FALSE(Holds(ReadWholeFile(file.path()).value_or(""), "s3cr"));
    EXPECT_EQ(ReadPublishSites(file).sites.at(0).address, "sftp://ann@example.org:22/var/www");

    // One typed into the file by hand is not taken in either.
    const ProfileFile edited(
        folder.WriteFile("edited.ini", "[Publish]\nSites=1\nSite1Address=ftp://bob:pw@host/x\n"));
    // This file never went through WritePublishSites, so the password can only have been taken out
    // by the reading side.
    EXPECT_EQ(ReadPublishSites(edited).sites.at(0).address, "ftp://bob@host/x");
}

TEST(PublishSitesTest, AddressWithoutPassword) {
    // What goes is the text from the first ':' of the user part up to the last '@' before the
    // path. So "ann:p@ss@host" becomes "ann@host", a port with no '@' after it stays, and an empty
    // user name still leaves its '@'. Text without that form comes back unchanged.
    const std::vector<std::pair<std::string_view, std::string_view>> rows = {
        {"sftp://ann:pw@host:22/x", "sftp://ann@host:22/x"},
        {"sftp://ann@host/x:y@z", "sftp://ann@host/x:y@z"},  // ':' and '@' in the path only
        {"https://host:8443/dav", "https://host:8443/dav"},
        {"ftp://:pw@host", "ftp://@host"},
        {"ftp://ann:p@ss@host", "ftp://ann@host"},
        {"not an address", "not an address"},
        {"", ""},
    };
    for (const auto& [address, expected] : rows)
        EXPECT_EQ(AddressWithoutPassword(address), expected) << address;
}

// What a damaged or hand-edited section reads as.
TEST(PublishSitesTest, ADamagedSectionReadsAsFewerSitesNeverMore) {
    struct Row {
        const char* what;
        std::string_view section;
        std::size_t sites;
        // The expected index into the sites, counted from zero, while the Chosen key in the file
        // counts from one.
        std::size_t chosen;
    };
    // With two sites, Chosen=2 gives index 1, while 3, 0 and a missing key fall back to index 0. A
    // count that cannot be used gives no sites at all, whereas missing site keys still give a site
    // with empty fields.
    const std::vector<Row> rows = {
        {"a count that is not a number", "Sites=two\nSite1Name=a\n", 0, 0},
        {"a negative count", "Sites=-1\n", 0, 0},
        {"a count beyond any real list", "Sites=4000000000\nChosen=1\n", 0, 0},
        {"keys missing: empty fields", "Sites=2\nSite1Name=a\nChosen=2\n", 2, 1},
        {"a choice past the end", "Sites=2\nChosen=3\n", 2, 0},
        {"no choice", "Sites=2\n", 2, 0},
        {"a choice of zero", "Sites=2\nChosen=0\n", 2, 0},
    };
    TempFolder folder;
    for (const Row& row : rows) {
        const ProfileFile file(
            folder.WriteFile("damaged.ini", "[Publish]\n" + std::string(row.section)));
        const PublishSites read = ReadPublishSites(file);
        EXPECT_EQ(read.sites.size(), row.sites) << row.what;
        EXPECT_EQ(read.chosen, row.chosen) << row.what;
    }
    const ProfileFile flags(folder.WriteFile(
        "flags.ini", "[Publish]\nSites=1\nSite1Delete=yes\nSite1PlainFtpAccepted=1\n"));
    const PublishSite site = ReadPublishSites(flags).sites.at(0);
    // Reading "yes" as false keeps a hand-edited word from switching on deletion; the other flag,
    // stored as 1, reads as true.
    EXPECT_FALSE(site.delete_missing) << "only 1 is yes";
    EXPECT_TRUE(site.plain_ftp_accepted);
    EXPECT_TRUE(site.address.empty());
}

TEST(PublishSitesTest, AValueWithALineBreakIsNamedAndTheRestWritten) {
    TempFolder folder;
    const ProfileFile file(folder.WriteFile("settings.ini", kWindowKeys));
    PublishSite site = SftpSite();
    // Written raw, this value would end the Page line, open a second window section and set
    // ThumbsFolder there.
    site.page = "/a\r\n[Dizirirere]\r\nThumbsFolder=/evil";
    const ProfileBatchResult written = WritePublishSites(file, {.sites = {site}});

    // The batch still reports the refusal although the other keys were stored, so a caller has to
    // look at unstored_keys to learn what is absent.
    EXPECT_EQ(written.result, ProfileWriteResult::kValueHasLineBreak);
    EXPECT_EQ(written.unstored_keys, std::vector<std::string>{"Site1Page"});
    const PublishSites read = ReadPublishSites(file);
    ASSERT_EQ(read.sites.size(), 1U);
    EXPECT_EQ(read.sites[0].address, site.address);
    // The key had no earlier value in this file, so the refused page reads as empty.
    EXPECT_EQ(read.sites[0].page, "");
    EXPECT_TRUE(ReadWholeFile(file.path()).value_or("").starts_with(kWindowKeys));
}

}  // namespace
}  // namespace vellumark
