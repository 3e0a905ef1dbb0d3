// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/sftp_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumark::website {
namespace {

// Gives ParseSftpListing one text of nine lines and compares the result, in order, with five
// Expected entries. The two dot folders, the "total" line and the blank line must yield nothing.
struct Expected {
    std::string name;
    std::uint64_t size;
    bool is_folder;
};

// Lines as OpenSSH's sftp-server words them, and as libcurl adds a link's target.
TEST(ParseSftpListingTest, KeepsEveryByteOfTheNameAndSkipsTheDotEntries) {
    // Only one space after the time is a separator, so the second one belongs to " leading and
    // trailing  ". The link keeps its own size of 10 and loses " -> photo one.jpg", the carriage
    // return is dropped, and 99999999999 does not fit in 32 bits.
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
    const std::vector<RemoteEntry> entries = ParseSftpListing(listing);
    // Must stop the test on a mismatch, as the loop indexes both vectors.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].size, expected[i].size);
        EXPECT_EQ(entries[i].is_folder, expected[i].is_folder);
    }
}

}  // namespace
}  // namespace vellumark::website
