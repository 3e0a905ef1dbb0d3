// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/mlsd_listing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellumark::website {
namespace {

// Runs ParseMlsdListing over a table of listings, each paired with the entries it must give or
// with nullopt if it must be refused. The test first compares acceptance with refusal, then the
// entries one by one in listing order. Rows are independent, and their names become the test
// names.
struct MlsdRow {
    const char* name;
    std::string listing;
    // nullopt: the listing must be refused as a whole.
    std::optional<std::vector<RemoteEntry>> expected;
};

class ParseMlsdListingTest : public ::testing::TestWithParam<MlsdRow> {};

TEST_P(ParseMlsdListingTest, ReadsEntriesOrRefusesTheListing) {
    const std::optional<std::vector<RemoteEntry>> read = ParseMlsdListing(GetParam().listing);
    // Once this holds, a value in `read` means there is one in `expected` too, so the dereferences
    // below are valid.
    ASSERT_EQ(read.has_value(), GetParam().expected.has_value());
    if (!read) return;
    ASSERT_EQ(read->size(), GetParam().expected->size());
    for (std::size_t i = 0; i < read->size(); ++i) {
        EXPECT_EQ((*read)[i].name, (*GetParam().expected)[i].name);
        EXPECT_EQ((*read)[i].size, (*GetParam().expected)[i].size);
        EXPECT_EQ((*read)[i].is_folder, (*GetParam().expected)[i].is_folder);
    }
}

// The name starts after the first space, so "type=file;size=1; ;x=1; tail" gives ";x=1; tail",
// semicolons and all. A folder may lack a size and reads as 0, but a file without one refuses the
// whole listing. A link is merely left out, and the listing still counts as read. 12345678901 does
// not fit in 32 bits, so sizes must be kept in 64.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseMlsdListingTest,
    ::testing::Values(
        // As ProFTPD writes it, with its own folder and the parent.
        MlsdRow{"ProftpdFolder",
                "modify=20261216014213;perm=adfrw;size=6;type=file;unique=FE00U;UNIX.mode=0644; "
                "a b.txt\r\n"
                "modify=20261216014213;perm=flcdmpe;type=cdir;unique=FE00U; .\r\n"
                "modify=20261216014206;perm=flcdmpe;type=pdir;unique=FE00U; ..\r\n"
                "modify=20261216014206;perm=flcdmpe;type=dir;unique=FE00U; pics\r\n",
                std::vector<RemoteEntry>{{"a b.txt", 6, false}, {"pics", 0, true}}},
        MlsdRow{"NameWithSemicolonsAndLeadingSpace", "type=file;size=1; ;x=1; tail\r\n",
                std::vector<RemoteEntry>{{";x=1; tail", 1, false}}},
        MlsdRow{"FactNamesInAnyCase", "Type=File;Size=12345678901; big.bin\n",
                std::vector<RemoteEntry>{{"big.bin", 12345678901ULL, false}}},
        MlsdRow{"NotUtf8Name", "type=file;size=3; caf\xE9\r\n",
                std::vector<RemoteEntry>{{"caf\xE9", 3, false}}},
        MlsdRow{"LinksAndDevicesLeftOut", "type=OS.unix=slink:/etc;size=4; link\r\n",
                std::vector<RemoteEntry>{}},
        MlsdRow{"Empty", "", std::vector<RemoteEntry>{}},
        MlsdRow{"FileWithoutSize", "type=file; a\r\n", std::nullopt},
        MlsdRow{"SizeNotANumber", "type=file;size=12x; a\r\n", std::nullopt},
        MlsdRow{"NegativeSize", "type=file;size=-1; a\r\n", std::nullopt},
        MlsdRow{"NoType", "size=1; a\r\n", std::nullopt},
        MlsdRow{"ListLineInstead", "-rw-r--r-- 1 ftp ftp 6 Dec 16 01:42 a.txt\r\n", std::nullopt},
        MlsdRow{"FactsWithoutName", "type=file;size=1;\r\n", std::nullopt}),
    [](const ::testing::TestParamInfo<MlsdRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellumark::website
