// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "website/transfer/host_key_trust.h"

namespace vellumark::website {
namespace {

// Two Ed25519 key blobs and an ECDSA one, as known_hosts lists them (base64) and as the server
// sends them (bytes).
constexpr std::string_view kKeyA =
    "AAAAC3NzaC1lZDI1NTE5AAAAIG2vJw2vd2JoaH1Ergm3sXKWa7J4C1EIpp2foepY1uie";
// Ed25519 like kKeyA, so a line listing this key for the host while kKeyA is presented gives
// kChanged. The tests write it into files but do not present it.
constexpr std::string_view kKeyB =
    "AAAAC3NzaC1lZDI1NTE5AAAAICWt9/WR7Q8uxHC05Q+bi/ZNG9+RRIAZNkwwrxFP3/Tq";
// Its type differs from kKeyA's, so listing it leaves kKeyA kUnknown, not kChanged. It is also the
// one key here that ends in padding, which Blob() has to trim.
constexpr std::string_view kEcdsa =
    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBNZdChQMuBcugl2EYi+Q98So3XH0LSk9VDNx+"
    "9fHk860a/cy2rze3kmFYp5Ogjj+1zRi/UTNZDDCG8CDV3UTWVM=";

// Needs padded base64 whose length is a multiple of four. EVP_DecodeBlock turns each four
// characters into three bytes and counts the padding as zero bytes, so those are cut off
// afterwards: kEcdsa's 140 characters decode to 105 bytes, less one for its "=", giving 104.
// kKeyA's 68 characters give 51 with nothing to trim.
std::string Blob(std::string_view base64) {
    std::string bytes(base64.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(base64.data()),
                                       static_cast<int>(base64.size()));
    bytes.resize(static_cast<std::size_t>(length) -
                 (base64.size() - base64.find_last_not_of('=') - 1));
    return bytes;
}

struct LookUpRow {
    std::string label;
    std::string known_hosts;
    std::string host_name;
    // Base64, decoded by the test body. The view must point at static storage, as the key
    // constants do, because rows outlive the expression that builds them.
    std::string_view presented;
    KnownHostVerdict verdict;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is shown by its label
// instead of a dump of its members.
void PrintTo(const LookUpRow& row, std::ostream* out) {
    *out << row.label;
}

class LookUpKnownHostTest : public ::testing::TestWithParam<LookUpRow> {};

TEST_P(LookUpKnownHostTest, DecidesAsOpenSshDoes) {
    const LookUpRow& row = GetParam();
    EXPECT_EQ(LookUpKnownHost(row.known_hosts, row.host_name, Blob(row.presented)), row.verdict);
}

// Strings, because a string_view cannot be joined to a literal with +.
const std::string kA(kKeyA);
const std::string kB(kKeyB);

// Each row presents kKeyA, so the verdict depends on the file and the host name alone. In
// "*.e*e.org" the second star must cover "xample.exampl"; stopping at the first "e" leaves
// ".example.org" where ".org" is needed. The hashed rows share one hash, which covers name and
// port together, so a new name there needs a new hash.
INSTANTIATE_TEST_SUITE_P(
    Entries, LookUpKnownHostTest,
    ::testing::Values(
        LookUpRow{"plain", "example.org ssh-ed25519 " + kA + "\n", "example.org", kKeyA,
                  KnownHostVerdict::kKnown},
        LookUpRow{"names are not case-sensitive", "Example.ORG ssh-ed25519 " + kA, "example.org",
                  kKeyA, KnownHostVerdict::kKnown},
        LookUpRow{"one of a list, with a comment",
                  "# mine\nother,example.org,1.2.3.4 ssh-ed25519 " + kA + " me@there\n",
                  "example.org", kKeyA, KnownHostVerdict::kKnown},
        LookUpRow{"port 22 entry does not cover another port", "example.org ssh-ed25519 " + kA,
                  "[example.org]:2222", kKeyA, KnownHostVerdict::kUnknown},
        LookUpRow{"bracketed port", "[example.org]:2222 ssh-ed25519 " + kA, "[example.org]:2222",
                  kKeyA, KnownHostVerdict::kKnown},
        LookUpRow{"wildcard", "*.example.org ssh-ed25519 " + kA, "www.example.org", kKeyA,
                  KnownHostVerdict::kKnown},
        LookUpRow{"a question mark is one byte", "exampl?.org ssh-ed25519 " + kA, "example.org",
                  kKeyA, KnownHostVerdict::kKnown},
        LookUpRow{"a question mark is not none", "exampl?.org ssh-ed25519 " + kA, "exampl.org",
                  kKeyA, KnownHostVerdict::kUnknown},
        LookUpRow{"a star may stand for nothing", "example*.org ssh-ed25519 " + kA, "example.org",
                  kKeyA, KnownHostVerdict::kKnown},
        LookUpRow{"a star takes back what a later one needs", "*.e*e.org ssh-ed25519 " + kA,
                  "www.example.example.org", kKeyA, KnownHostVerdict::kKnown},
        LookUpRow{"a pattern names the whole host", "*.org ssh-ed25519 " + kA, "example.org.evil",
                  kKeyA, KnownHostVerdict::kUnknown},
        LookUpRow{"negated pattern rules the line out",
                  "*.example.org,!evil.example.org ssh-ed25519 " + kA, "evil.example.org", kKeyA,
                  KnownHostVerdict::kUnknown},
        LookUpRow{"another key of the same type has changed", "example.org ssh-ed25519 " + kB,
                  "example.org", kKeyA, KnownHostVerdict::kChanged},
        LookUpRow{"a match anywhere wins over a stale line",
                  "example.org ssh-ed25519 " + kB + "\nexample.org ssh-ed25519 " + kA,
                  "example.org", kKeyA, KnownHostVerdict::kKnown},
        LookUpRow{"a key of another type is only unknown",
                  "example.org ecdsa-sha2-nistp256 " + std::string(kEcdsa), "example.org", kKeyA,
                  KnownHostVerdict::kUnknown},
        LookUpRow{"revoked", "@revoked * ssh-ed25519 " + kA + "\nexample.org ssh-ed25519 " + kA,
                  "example.org", kKeyA, KnownHostVerdict::kRevoked},
        LookUpRow{"certificate authorities are not host keys",
                  "@cert-authority example.org ssh-ed25519 " + kA, "example.org", kKeyA,
                  KnownHostVerdict::kUnknown},
        LookUpRow{"hashed by ssh-keygen -H for [127.0.0.1]:2222",
                  "|1|16ac2hsX+m4Y/fXO4Fl0yEI2xRQ=|7H1w+/3cZMxHdSNFMoMekz90Dps= ssh-ed25519 " + kA,
                  "[127.0.0.1]:2222", kKeyA, KnownHostVerdict::kKnown},
        LookUpRow{"hashed entry of another name",
                  "|1|16ac2hsX+m4Y/fXO4Fl0yEI2xRQ=|7H1w+/3cZMxHdSNFMoMekz90Dps= ssh-ed25519 " + kA,
                  "[127.0.0.1]:2223", kKeyA, KnownHostVerdict::kUnknown},
        LookUpRow{"broken lines are skipped", "example.org\nexample.org ssh-ed25519 !!!!\n",
                  "example.org", kKeyA, KnownHostVerdict::kUnknown}));

// A damaged or hostile known_hosts file. The matcher once took a call for each star, so that a
// host field of a million of them exhausted the stack, and went back over every earlier star on
// each mismatch, so that "*a*a...*a*b" against a long name of a's would take years.
TEST(HostPatternTest, ManyStarsNeitherNestNorBacktrackWithoutEnd) {
    // Starts with a space so that it can directly follow any host field.
    const std::string key = " ssh-ed25519 " + kA + "\n";
    const std::string million_stars(1'000'000, '*');
    EXPECT_EQ(LookUpKnownHost(million_stars + key, "example.org", Blob(kKeyA)),
              KnownHostVerdict::kKnown);
    // The stars match the host here too, so the only line goes and nothing is left.
    EXPECT_EQ(KnownHostsWithout(million_stars + key, "example.org"), "");

    // Forty pairs need at least forty a's in the name.
    std::string stars_and_as;
    for (int i = 0; i < 40; ++i)
        stars_and_as += "*a";
    const std::string as(200, 'a');
    // The name has no "b", so every way of sharing out the a's fails; this is the costly case, and
    // the test passes only if it ends.
    EXPECT_EQ(LookUpKnownHost(stars_and_as + "*b" + key, as, Blob(kKeyA)),
              KnownHostVerdict::kUnknown);
    // The pattern ends in a literal "a", so the last star has to stretch: 39 a's for the earlier
    // pairs, 160 for the star, one for the final "a". With "?" added, the star gives up one more.
    EXPECT_EQ(LookUpKnownHost(stars_and_as + key, as, Blob(kKeyA)), KnownHostVerdict::kKnown);
    EXPECT_EQ(LookUpKnownHost(stars_and_as + "?" + key, as, Blob(kKeyA)), KnownHostVerdict::kKnown);
    // One "a" short of the forty required, even with every star empty.
    EXPECT_EQ(LookUpKnownHost(stars_and_as + key, std::string(39, 'a'), Blob(kKeyA)),
              KnownHostVerdict::kUnknown);
}

TEST(KnownHostsWithoutTest, RemovesOnlyTheHostsKeysAndKeepsEveryOtherByte) {
    const std::string comment = "# [127.0.0.1]:2222 is mine\r\n";
    // Four lines that must survive: another host, another port, a revocation, and a line whose
    // negated pattern excludes this host.
    const std::string others = "other.example ssh-ed25519 " + kB + "\n" +
                               "[127.0.0.1]:2223 ssh-ed25519 " + kB + "\n" +
                               "@revoked [127.0.0.1]:2222 ssh-ed25519 " + kB + "\n" +
                               "*.example.org,![127.0.0.1]:2222 ssh-ed25519 " + kA + "\n";
    // The lines to remove stand on both sides of the kept ones, and the last has no newline. It
    // also names "other", yet the whole line goes.
    const std::string text =
        comment + "|1|16ac2hsX+m4Y/fXO4Fl0yEI2xRQ=|7H1w+/3cZMxHdSNFMoMekz90Dps= ssh-ed25519 " + kA +
        "\n" + others + "[127.0.0.1]:2222 ssh-ed25519 " + kB + "\n" +
        "other,[127.0.0.1]:2222 ecdsa-sha2-nistp256 " + std::string(kEcdsa);
    const std::string without = KnownHostsWithout(text, "[127.0.0.1]:2222");
    EXPECT_EQ(without, comment + others);
    // The changed key no longer stands in the way of accepting the new one.
    EXPECT_EQ(LookUpKnownHost(text, "[127.0.0.1]:2222", Blob(kKeyA)), KnownHostVerdict::kKnown);
    // kUnknown, although the kept @revoked line names this host: it lists kKeyB, which neither
    // revokes kKeyA nor counts as a changed key.
    EXPECT_EQ(LookUpKnownHost(without, "[127.0.0.1]:2222", Blob(kKeyA)),
              KnownHostVerdict::kUnknown);
    EXPECT_EQ(KnownHostsWithout("", "example.org"), "");
}

TEST(HostKeyTextTest, NamesFingerprintsAndTypes) {
    EXPECT_EQ(KnownHostName("example.org", 22), "example.org");
    // The brackets keep the address's own colons apart from the port.
    EXPECT_EQ(KnownHostName("::1", 2222), "[::1]:2222");
    EXPECT_EQ(KeyTypeOfBlob(Blob(kEcdsa)), "ecdsa-sha2-nistp256");
    // The length prefix claims 80 bytes but five follow, so no type is read. The explicit 9 is
    // needed because the text starts with NUL bytes and would otherwise become an empty string.
    EXPECT_EQ(KeyTypeOfBlob(std::string("\0\0\0\x50short", 9)), "");
}

}  // namespace
}  // namespace vellumark::website
