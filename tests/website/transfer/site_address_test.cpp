// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/site_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellumark::website {
namespace {

// Checks ParseSiteAddress against a table of address texts, one test run per row. A row gives the
// text and the insecure flag, and either the address that must come out or a piece of the message
// that must explain the refusal. The test body branches on whether an expected address is there,
// so a new case needs only a new row. An accepted row is compared field by field, and its
// problem_part is not read.
struct AddressRow {
    std::string text;
    bool insecure = false;
    std::optional<SiteAddress> expected;  // nullopt: refused
    std::string problem_part;             // refused: a part of the message
};

// The braces fill SiteAddress by position, so swapping user and host here, both strings, would
// still compile.
SiteAddress Address(SiteProtocol protocol, std::string user, std::string host, int port,
                    std::string root) {
    return {protocol, std::move(user), std::move(host), port, std::move(root)};
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of AddressRow.
void PrintTo(const AddressRow& row, std::ostream* out) {
    *out << '"' << row.text << '"' << (row.insecure ? " insecure" : "");
}

class ParseSiteAddressTest : public ::testing::TestWithParam<AddressRow> {};

TEST_P(ParseSiteAddressTest, ReadsOrRefusesWithAReason) {
    const AddressRow& row = GetParam();
    std::string problem;
    const std::optional<SiteAddress> parsed = ParseSiteAddress(row.text, row.insecure, problem);
    if (!row.expected) {
        EXPECT_FALSE(parsed.has_value());
        // Looks for a piece only, so the wording around it may change. The full message is printed
        // when the piece is not in it.
        EXPECT_NE(problem.find(row.problem_part), std::string::npos) << problem;
        return;
    }
    // ASSERT rather than EXPECT: the lines below dereference `parsed`, so the test must stop here
    // when there is no address.
    ASSERT_TRUE(parsed.has_value()) << problem;
    EXPECT_EQ(parsed->protocol, row.expected->protocol);
    EXPECT_EQ(parsed->user, row.expected->user);
    EXPECT_EQ(parsed->host, row.expected->host);
    // A text without a port is expected to get the one of its protocol: 22 for sftp, 21 for ftp,
    // 443 for https.
    EXPECT_EQ(parsed->port, row.expected->port);
    EXPECT_EQ(parsed->root, row.expected->root);
}

// The rows have no name generator, so GoogleTest numbers them, and a row put in the middle
// renumbers those after it. Ports 0 and 65536 lie just outside the valid range on either side. A
// line feed is refused both raw and as "%0A", so the check must also cover the decoded bytes.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ParseSiteAddressTest,
    ::testing::Values(
        AddressRow{"sftp://alice@example.org:2222/var/www/html", false,
                   Address(SiteProtocol::kSftp, "alice", "example.org", 2222, "/var/www/html"), ""},
        AddressRow{"SFTP://Example.ORG", false,
                   Address(SiteProtocol::kSftp, "", "example.org", 22, ""), ""},
        AddressRow{"sftp://h/", false, Address(SiteProtocol::kSftp, "", "h", 22, ""), ""},
        AddressRow{"sftp://h//srv//site/", false,
                   Address(SiteProtocol::kSftp, "", "h", 22, "/srv/site"), ""},
        AddressRow{"sftp://al%40ice@h/my%20site/caf%E9", false,
                   Address(SiteProtocol::kSftp, "al@ice", "h", 22, "/my site/caf\xe9"), ""},
        AddressRow{"sftp://u@[::1]:2200/w", false,
                   Address(SiteProtocol::kSftp, "u", "::1", 2200, "/w"), ""},
        AddressRow{"ftp://bob@ftp.example.org/htdocs", false,
                   Address(SiteProtocol::kFtps, "bob", "ftp.example.org", 21, "/htdocs"), ""},
        AddressRow{"ftp://bob@h/htdocs", true,
                   Address(SiteProtocol::kPlainFtp, "bob", "h", 21, "/htdocs"), ""},
        AddressRow{"https://dav.example.org/remote.php/dav", false,
                   Address(SiteProtocol::kWebDav, "", "dav.example.org", 443, "/remote.php/dav"),
                   ""},
        AddressRow{"http://h:8080/dav", true,
                   Address(SiteProtocol::kPlainWebDav, "", "h", 8080, "/dav"), ""},
        AddressRow{"http://h/dav", false, std::nullopt, "--insecure"},
        AddressRow{"gopher://h/", false, std::nullopt, "unknown scheme \"gopher\""},
        AddressRow{"example.org/www", false, std::nullopt, "no scheme"},
        AddressRow{"sftp://alice:secret@h/www", false, std::nullopt, "password"},
        AddressRow{"sftp://alice:@h/www", false, std::nullopt, "password"},
        AddressRow{"sftp://alice@/www", false, std::nullopt, "no host"},
        AddressRow{"sftp:///www", false, std::nullopt, "no host"},
        AddressRow{"sftp://h:0/", false, std::nullopt, "port"},
        AddressRow{"sftp://h:65536/", false, std::nullopt, "port"},
        AddressRow{"sftp://h:22x/", false, std::nullopt, "port"},
        AddressRow{"sftp://h:/", false, std::nullopt, "port"},
        AddressRow{"sftp://h/www?x=1", false, std::nullopt, "query"},
        AddressRow{"sftp://h/www#top", false, std::nullopt, "fragment"},
        AddressRow{"sftp://h/w\nw", false, std::nullopt, "control character"},
        AddressRow{"sftp://h/w%0Aw", false, std::nullopt, "control character"},
        AddressRow{"sftp://a%00b@h/w", false, std::nullopt, "control character"},
        AddressRow{"sftp://h/w%4", false, std::nullopt, "%-escape"},
        AddressRow{"sftp://h/w%zz", false, std::nullopt, "%-escape"},
        AddressRow{"sftp://h/www/../etc", false, std::nullopt, "\"..\""},
        AddressRow{"sftp://h/~/www", false, std::nullopt, "home folder"},
        AddressRow{"sftp://ho st/www", false, std::nullopt, "host name"},
        AddressRow{"sftp://[::1/www", false, std::nullopt, "unclosed ["}));

}  // namespace
}  // namespace vellumark::website
