// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/long_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumark::website {
namespace {

struct Expected {
    std::string name;
    std::uint64_t size;
    bool is_folder;
};

void ExpectEntries(const std::vector<RemoteEntry>& entries, const std::vector<Expected>& expected) {
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].size, expected[i].size);
        EXPECT_EQ(entries[i].is_folder, expected[i].is_folder);
    }
}

// Lines as OpenSSH's sftp-server words them, and as libcurl adds a link's target.
TEST(ParseLongListingTest, KeepsEveryByteOfTheNameAndSkipsTheDotEntries) {
    const std::string listing =
        "drwxr-xr-x    3 alice    www-data     4096 Mar  1 12:00 .\n"
        "drwxr-xr-x    9 root     root         4096 Jan  5  2021 ..\n"
        "-rw-r--r--    1 alice    www-data   123456 Mar  1 12:00 photo one.jpg\n"
        "drwxr-xr-x    2 alice    www-data     4096 Dec 31  1999 thumbs\n"
        "-rw-r--r--    1 1000     1000            0 Mar  1 12:00  leading and trailing  \n"
        "lrwxrwxrwx    1 alice    www-data       10 Mar  1 12:00 latest -> photo one.jpg\n"
        "-rw-r--r--    1 alice    www-data 99999999999 Mar  1 12:00 caf\xe9 \"quoted\"\r\n"
        "total 12\n"
        "\n";
    const std::vector<Expected> expected = {
        {"photo one.jpg", 123456, false},
        {"thumbs", 4096, true},
        {" leading and trailing  ", 0, false},
        {"latest", 10, false},
        {"caf\xe9 \"quoted\"", 99999999999U, false},
    };
    ExpectEntries(ParseLongListing(listing), expected);
}

// FTP servers without MLSD answer LIST in the same form, some without the group column; a
// line of neither form (a DOS listing) is left out rather than misread.
TEST(ParseLongListingTest, ReadsFtpListingsWithAndWithoutTheGroup) {
    const std::string listing =
        "total 8\r\n"
        "-rw-r--r--   1 site     site         1234 Dec 18 07:00 p 1.jpg\r\n"
        "-rw-r--r--   1 site       20480 Dec 18  2025 Jan 5 12:00 t.jpg\r\n"
        "drwxr-xr-x   2 site        4096 Dec 18 07:00 thumbs\r\n"
        "12-18-26  07:00AM                 1234 dos.jpg\r\n";
    const std::vector<Expected> expected = {
        {"p 1.jpg", 1234, false},
        {"Jan 5 12:00 t.jpg", 20480, false},
        {"thumbs", 4096, true},
    };
    ExpectEntries(ParseLongListing(listing), expected);
}

}  // namespace
}  // namespace vellumark::website
