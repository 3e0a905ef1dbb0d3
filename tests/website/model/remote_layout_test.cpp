// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/remote_layout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vellumark::website {
namespace {

// Runs RemoteLayout::Make over tables of web addresses and aliases, and checks both where a file
// lands on the server and the address it is checked at. Accepted rows go on through Picture, whose
// two results are compared exactly. Refused rows must yield no layout and a message that names the
// faulty input and the reason. The tests after the tables cover faulty web addresses, telling
// pictures from thumbnails, and control characters in messages.
struct PlaceCase {
    const char* label;
    const char* web_address;
    const char* alias;
    // The raw file name, in which a percent sign is literal: "100%.jpg" stays as it is in
    // remote_path and becomes "100%25.jpg" in check_address.
    std::string name;
    const char* remote_path;
    const char* check_address;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlaceCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const PlaceCase& row, std::ostream* out) {
    *out << row.label;
}

class AliasPlacesTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(AliasPlacesTest, PutsTheFileWhereTheSnippetLinksIt) {
    const PlaceCase& row = GetParam();
    std::string problem;
    // One alias serves for both pictures and thumbnails, so a row needs only one, and reading
    // Picture alone is enough.
    const std::optional<RemoteLayout> layout =
        RemoteLayout::Make(row.web_address, row.alias, row.alias, problem);
    // Has to be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(layout) << problem;
    const FilePlace place = layout->Picture(row.name);
    EXPECT_EQ(place.remote_path, row.remote_path);
    EXPECT_EQ(place.check_address, row.check_address);
}

// An alias may come escaped or raw: "/my%20gallery/" and "/my gallery/" give the same path and
// address. A byte that is not UTF-8 is accepted in a file name, where E9 becomes "%E9", but the
// refusal table turns the same byte down in an alias.
INSTANTIATE_TEST_SUITE_P(
    Aliases, AliasPlacesTest,
    ::testing::Values(
        PlaceCase{"path alias", "https://example.org", "/gallery/full/", "x.jpg",
                  "gallery/full/x.jpg", "https://example.org/gallery/full/x.jpg"},
        PlaceCase{"whole address", "https://example.org", "https://example.org/gallery/full/",
                  "x.jpg", "gallery/full/x.jpg", "https://example.org/gallery/full/x.jpg"},
        PlaceCase{"letter case and default port as a browser reads them", "https://example.org/",
                  "HTTPS://Example.ORG:443/gallery/", "x.jpg", "gallery/x.jpg",
                  "https://example.org/gallery/x.jpg"},
        PlaceCase{"scheme-relative address takes the site's scheme", "http://example.org",
                  "//example.org/g/", "x.jpg", "g/x.jpg", "http://example.org/g/x.jpg"},
        PlaceCase{"site root", "https://example.org", "/", "x.jpg", "x.jpg",
                  "https://example.org/x.jpg"},
        PlaceCase{"port kept", "http://127.0.0.1:8080", "/g/", "x.jpg", "g/x.jpg",
                  "http://127.0.0.1:8080/g/x.jpg"},
        PlaceCase{"IPv6 address", "http://[::1]:8080", "/g/", "x.jpg", "g/x.jpg",
                  "http://[::1]:8080/g/x.jpg"},
        PlaceCase{"IPv6 address with an IPv4 end, in lower case", "https://[::FFFF:127.0.0.1]",
                  "/g/", "x.jpg", "g/x.jpg", "https://[::ffff:127.0.0.1]/g/x.jpg"},
        PlaceCase{"web address with a folder", "https://example.org/~alice", "/~alice/pics/",
                  "x.jpg", "pics/x.jpg", "https://example.org/~alice/pics/x.jpg"},
        PlaceCase{"escaped alias decoded for the path", "https://example.org", "/my%20gallery/",
                  "x.jpg", "my gallery/x.jpg", "https://example.org/my%20gallery/x.jpg"},
        PlaceCase{"space in an alias as the browser sends it", "https://example.org",
                  "/my gallery/", "x.jpg", "my gallery/x.jpg",
                  "https://example.org/my%20gallery/x.jpg"},
        PlaceCase{"UTF-8 alias", "https://example.org", "/caf\xC3\xA9/", "x.jpg",
                  "caf\xC3\xA9/x.jpg", "https://example.org/caf%C3%A9/x.jpg"},
        PlaceCase{"space in a name", "https://example.org", "/g/", "a b.jpg", "g/a b.jpg",
                  "https://example.org/g/a%20b.jpg"},
        PlaceCase{"'#' and '?' escaped by the snippet", "https://example.org", "/g/", "a#1?.jpg",
                  "g/a#1?.jpg", "https://example.org/g/a%231%3F.jpg"},
        PlaceCase{"'%' escaped by the snippet", "https://example.org", "/g/", "100%.jpg",
                  "g/100%.jpg", "https://example.org/g/100%25.jpg"},
        PlaceCase{"UTF-8 name encoded by the browser", "https://example.org", "/g/",
                  "\xC3\xA9t\xC3\xA9.jpg", "g/\xC3\xA9t\xC3\xA9.jpg",
                  "https://example.org/g/%C3%A9t%C3%A9.jpg"},
        PlaceCase{"non-UTF-8 name encoded by the snippet", "https://example.org", "/g/",
                  "caf\xE9.jpg", "g/caf\xE9.jpg", "https://example.org/g/caf%E9.jpg"},
        PlaceCase{"characters browsers encode in a path", "https://example.org", "/g/",
                  "a\"<>^`{}'.jpg", "g/a\"<>^`{}'.jpg",
                  "https://example.org/g/a%22%3C%3E%5E%60%7B%7D'.jpg"},
        PlaceCase{"':' and '\\' escaped by the snippet", "https://example.org", "/g/", "a:b\\c.jpg",
                  "g/a:b\\c.jpg", "https://example.org/g/a%3Ab%5Cc.jpg"}));

struct RefusalCase {
    const char* label;
    const char* web_address;
    std::string alias;
    const char* reason;  // part of the message
    // Rows that leave this out get a valid picture alias, so that only the thumbnail alias can be
    // at fault. The last row must set it, since "/full/" would itself lie outside "/~alice/".
    const char* picture_alias = "/full/";
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.label;
}

class AliasRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Every refusal looks the same in the return value, so the message has to show that the right
// alias was refused for the right reason.
TEST_P(AliasRefusalTest, RefusesBeforeAnythingIsSentNamingTheAlias) {
    const RefusalCase& row = GetParam();
    std::string problem;
    EXPECT_FALSE(RemoteLayout::Make(row.web_address, row.picture_alias, row.alias, problem));
    EXPECT_NE(problem.find("thumbnail alias"), std::string::npos) << problem;
    EXPECT_NE(problem.find(row.reason), std::string::npos) << problem;
}

// Escapes are judged by what they decode to: "%2e%2E" is refused as "..", and "%2F" because it
// stands for a slash inside a part. Ports count when servers are compared, so 8443 differs from
// the 443 that https implies.
INSTANTIATE_TEST_SUITE_P(
    Aliases, AliasRefusalTest,
    ::testing::Values(
        RefusalCase{"relative", "https://example.org", "full/", "\"full/\" is relative"},
        RefusalCase{"empty", "https://example.org", "", "is empty"},
        RefusalCase{"the window's placeholder", "https://example.org",
                    "Web page alias for the thumbnails", "is relative"},
        RefusalCase{"no path", "https://example.org", "https://example.org", "has no path"},
        RefusalCase{"climbs out", "https://example.org", "/g/../x/", "\"..\" part"},
        RefusalCase{"dot part", "https://example.org", "/g/./x/", "\".\" part"},
        RefusalCase{"escaped dots", "https://example.org", "/g/%2e%2E/x/", "\"..\" part"},
        RefusalCase{"escaped slash", "https://example.org", "/a%2Fb/", "escaped \"/\""},
        RefusalCase{"escaped NUL", "https://example.org", "/a%00b/", "control character or NUL"},
        RefusalCase{"escaped line feed", "https://example.org", "/a%0Ab/",
                    "control character or NUL"},
        RefusalCase{"lone percent", "https://example.org", "/100%/", "does not start an escape"},
        RefusalCase{"no closing slash", "https://example.org", "/g/full", "does not end in"},
        RefusalCase{"another host", "https://example.org", "https://cdn.example.net/g/",
                    "another server (cdn.example.net)"},
        RefusalCase{"another port", "https://example.org", "https://example.org:8443/g/",
                    "another server"},
        RefusalCase{"not http", "https://example.org", "ftp://example.org/g/",
                    "not an http:// or https://"},
        RefusalCase{"script", "https://example.org", "javascript:alert(1)//",
                    "not an http:// or https://"},
        RefusalCase{"query", "https://example.org", "/g/?page=", "query or fragment"},
        RefusalCase{"user name", "https://example.org", "https://bob@example.org/g/", "user name"},
        RefusalCase{"empty part", "https://example.org", "/a//b/", "empty part"},
        RefusalCase{"backslash", "https://example.org", "/a\\b/", "backslash"},
        RefusalCase{"raw control character", "https://example.org", "/a\tb/", "control character"},
        RefusalCase{"not UTF-8", "https://example.org", "/caf\xE9/", "not valid UTF-8"},
        RefusalCase{"outside the web address's folder", "https://example.org/~alice/", "/bob/",
                    "outside the web address's folder", "/~alice/full/"}));

// Both aliases are valid here, which leaves the web address as the only possible cause of a
// refusal.
TEST(RemoteLayoutTest, RefusesAFaultyWebAddressByName) {
    // The port 99999 is above 65535, the highest a TCP port can be.
    for (const char* address : {"example.org", "ftp://example.org", "https://", "https://a/../",
                                "https://example.org:99999", "https://example.org/#top",
                                // Brackets hold an IPv6 address and nothing else.
                                "http://[or ]:1/", "https://[example.org]/", "http://[::1 ]/",
                                "http://[]/", "http://[::1]x/"}) {
        // Fresh for each address, so that a message left by an earlier one cannot satisfy the
        // search below.
        std::string problem;
        EXPECT_FALSE(RemoteLayout::Make(address, "/full/", "/thumbs/", problem)) << address;
        EXPECT_NE(problem.find("web address"), std::string::npos) << problem;
    }
}

// The two aliases differ, so mixing them up would show; the table of accepted rows passes one
// alias twice and could not notice.
TEST(RemoteLayoutTest, PlacesThumbnailsByTheirOwnAlias) {
    std::string problem;
    const std::optional<RemoteLayout> layout =
        RemoteLayout::Make("https://example.org", "/full/", "/thumbs/", problem);
    ASSERT_TRUE(layout) << problem;
    EXPECT_EQ(layout->Thumbnail("x.jpg").remote_path, "thumbs/x.jpg");
    EXPECT_EQ(layout->Picture("x.jpg").remote_path, "full/x.jpg");
}

TEST(RemoteLayoutTest, NamesTheFaultyAliasPrintably) {
    std::string problem;
    EXPECT_FALSE(RemoteLayout::Make("https://example.org", "full\n/", "/thumbs/", problem));
    // The line feed must appear as the four characters \x0A, which keeps the message on one line.
    // The refusal table checks only thumbnail aliases, so this also covers the naming of the
    // picture alias.
    EXPECT_NE(problem.find("picture alias \"full\\x0A/\""), std::string::npos) << problem;
}

}  // namespace
}  // namespace vellumark::website
