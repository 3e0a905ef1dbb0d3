// SPDX-License-Identifier: GPL-3.0-or-later
// A site as the dialog's fields show it and as the settings file keeps it: the address made
// from the fields escapes what would change its meaning, reads back to the same fields, and a
// field that cannot be used is named.
#include <gtest/gtest.h>

#include <string>

#include "website/session/progress_text.h"
#include "website/session/site_form.h"
#include "website/session/site_request.h"
#include "website/transfer/site_address.h"

namespace vellumark::website {
namespace {

// Takes a site from the dialog's fields to the stored PublishSite and back, and on to the
// PublishRequest that a run uses. The form tests start from this plain SFTP form and change a
// field or two. SiteOfForm and RequestForSite return nothing when the input cannot be used, and
// FormOfSite returns what it could still read; all three explain themselves through the problem
// string. The last test stands apart and checks the progress line's arithmetic.
SiteForm Sftp() {
    SiteForm form;
    form.name = "Home";
    form.host = "example.org";
    form.user = "ann";
    form.folder = "/var/www/html";
    form.web_address = "https://example.org";
    return form;
}

// The form is both the input and the result expected back, while the address is the exact text to
// be stored between the two.
struct RoundTripRow {
    std::string label;
    SiteForm form;
    std::string address;
};

void PrintTo(const RoundTripRow& row, std::ostream* out) {
    *out << row.label;
}

class SiteFormRoundTrip : public ::testing::TestWithParam<RoundTripRow> {};

TEST_P(SiteFormRoundTrip, TheAddressReadsBackToTheSameFields) {
    const RoundTripRow& row = GetParam();
    std::string problem;
    const std::optional<PublishSite> site = SiteOfForm(row.form, problem);
    ASSERT_TRUE(site) << problem;
    EXPECT_EQ(site->address, row.address);
    // Compares the whole form, so whatever the address cannot express, such as the pin, the page
    // or the key file, has to survive in the site's other fields.
    EXPECT_EQ(FormOfSite(*site, problem), row.form) << problem;
    EXPECT_EQ(problem, "");
}

// Works on its own copy of the form, which lets a table row be written as one expression.
SiteForm With(SiteForm form, const std::function<void(SiteForm&)>& change) {
    change(form);
    return form;
}

// In the user "ann@home:x y" the '@' becomes %40, the ':' %3A and the space %20; unescaped, the
// first '@' could end the user early and make "home" look like the host. Slashes in the folder
// stay as they are, since they separate its parts.
INSTANTIATE_TEST_SUITE_P(
    Fields, SiteFormRoundTrip,
    ::testing::Values(RoundTripRow{"plain", Sftp(), "sftp://ann@example.org/var/www/html"},
                      RoundTripRow{"an '@', ':' and space in the user are escaped",
                                   With(Sftp(), [](SiteForm& f) { f.user = "ann@home:x y"; }),
                                   "sftp://ann%40home%3Ax%20y@example.org/var/www/html"},
                      RoundTripRow{"a '#', '?' and '%' in the folder are escaped",
                                   With(Sftp(), [](SiteForm& f) { f.folder = "/www/#1?a%b"; }),
                                   "sftp://ann@example.org/www/%231%3Fa%25b"},
                      RoundTripRow{"another port, an IPv6 host",
                                   With(Sftp(),
                                        [](SiteForm& f) {
                                            // The form holds the bare address and the brackets
                                            // appear only in the URL, where they keep the host's
                                            // colons apart from the one before the port.
                                            f.host = "::1";
                                            // Written out because it was changed; the rows that
                                            // leave the port alone have none in their address.
                                            f.port = 2222;
                                        }),
                                   "sftp://ann@[::1]:2222/var/www/html"},
                      RoundTripRow{"FTPS with a pin",
                                   With(Sftp(),
                                        [](SiteForm& f) {
                                            f.protocol = FormProtocol::kFtps;
                                            f.pin = "sha256//AAAA";
                                        }),
                                   "ftp://ann@example.org/var/www/html"},
                      RoundTripRow{
                          "plain FTP is kept apart from FTPS",
                          With(Sftp(), [](SiteForm& f) { f.protocol = FormProtocol::kPlainFtp; }),
                          "ftp://ann@example.org/var/www/html"},
                      RoundTripRow{"WebDAV, the root folder, a key file for SFTP elsewhere",
                                   With(Sftp(),
                                        [](SiteForm& f) {
                                            f.protocol = FormProtocol::kWebDav;
                                            // The root folder gives a single slash after the host
                                            // and must come back as "/", not as an empty folder.
                                            f.folder = "/";
                                            // Neither the page nor the delete setting shows in the
                                            // expected address, so only the comparison of forms
                                            // would notice if one were lost.
                                            f.page = "/g/index.php";
                                            f.delete_missing = true;
                                        }),
                                   "https://ann@example.org/"},
                      RoundTripRow{"a key login",
                                   With(Sftp(),
                                        [](SiteForm& f) {
                                            f.login = FormLogin::kKeyFile;
                                            // The space needs no escaping because the path never
                                            // enters the address, which is the same as in the
                                            // plain row.
                                            f.key_file = "/home/ann/.ssh/id ed25519";
                                        }),
                                   "sftp://ann@example.org/var/www/html"}));

TEST(SiteFormTest, FieldsThatCannotBeUsedAreNamed) {
    const struct {
        SiteForm form;
        // A piece of text that the problem must contain, so the wording around it can change
        // without breaking the test.
        std::string named;
    } rows[] = {
        {With(Sftp(), [](SiteForm& f) { f.host.clear(); }), "host"},
        {With(Sftp(), [](SiteForm& f) { f.host = "bad host"; }), "host name"},
        {With(Sftp(), [](SiteForm& f) { f.port = 70000; }), "port"},
        {With(Sftp(), [](SiteForm& f) { f.login = FormLogin::kKeyFile; }), "key file"},
        {With(Sftp(),
              [](SiteForm& f) {
                  f.protocol = FormProtocol::kWebDav;
                  // The agent login is for SFTP, so it is the pair of protocol and login that is
                  // refused here.
                  f.login = FormLogin::kAgent;
              }),
         "SFTP only"},
        {With(Sftp(), [](SiteForm& f) { f.web_address = "javascript:alert(1)"; }), "web address"},
        {With(Sftp(), [](SiteForm& f) { f.folder = "/www/../etc"; }), "\"..\""},
        {With(Sftp(), [](SiteForm& f) { f.user = "ann\nx"; }), "control character"},
    };
    for (const auto& row : rows) {
        // Fresh for each row, so that a message left by an earlier row cannot satisfy a later one.
        std::string problem;
        EXPECT_FALSE(SiteOfForm(row.form, problem)) << row.named;
        EXPECT_NE(problem.find(row.named), std::string::npos) << problem;
    }
}

TEST(SiteFormTest, ADamagedAddressKeepsTheRestAndSaysWhy) {
    PublishSite site;
    site.name = "Old";
    site.address = "gopher://example.org/";
    site.web_address = "https://example.org";
    site.page = "/index.html";
    std::string problem;
    const SiteForm form = FormOfSite(site, problem);
    EXPECT_NE(problem.find("gopher"), std::string::npos) << problem;
    // The host comes only from the address, so it is empty when the scheme is not understood,
    // while the name and page are stored separately and survive.
    EXPECT_EQ(form.host, "");
    EXPECT_EQ(form.name, "Old");
    EXPECT_EQ(form.page, "/index.html");
}

TEST(SiteFormTest, ThePinGoesOnlyWithATlsSite) {
    std::string problem;
    SiteForm form = Sftp();
    form.pin = "sha256//AAAA";
    // The SFTP site is still made and the pin is dropped without an error. Switching the same form
    // to WebDAV keeps it.
    EXPECT_EQ(SiteOfForm(form, problem)->pin, "");
    form.protocol = FormProtocol::kWebDav;
    EXPECT_EQ(SiteOfForm(form, problem)->pin, "sha256//AAAA");
}

TEST(SiteRequestTest, TheSiteBecomesTheRunAndNeedsAPasswordOnlyForAPasswordLogin) {
    std::string problem;
    const PublishPlaces places{"/k", "/u", "/h", "/r"};
    const GalleryInputs gallery{"/thumbs", "/full", {}};
    PublishSite site = *SiteOfForm(Sftp(), problem);
    // Set by hand because SiteOfForm drops the pin of an SFTP site; RequestForSite passes on
    // whatever pin the stored site has.
    site.pin = "sha256//AAAA";
    std::optional<PublishRequest> request = RequestForSite(site, gallery, places, problem);
    ASSERT_TRUE(request) << problem;
    EXPECT_EQ(request->site.root, "/var/www/html");
    EXPECT_EQ(request->trust.own_known_hosts, "/k");
    EXPECT_EQ(request->trust.pinned_public_key, "sha256//AAAA");
    EXPECT_EQ(request->hash_cache_path, "/h");
    EXPECT_TRUE(NeedsPassword(*request));

    // The stored site names its login in text, "agent" or "key", where the form uses an enum.
    site.login = "agent";
    EXPECT_FALSE(NeedsPassword(*RequestForSite(site, gallery, places, problem)));
    site.login = "key";
    site.key_file = "/id";
    request = RequestForSite(site, gallery, places, problem);
    EXPECT_EQ(request->login.identity_file, "/id");
    EXPECT_FALSE(NeedsPassword(*request));

    // An empty thumbnail folder is enough to refuse the request, even though the site itself was
    // accepted just before.
    EXPECT_FALSE(RequestForSite(site, GalleryInputs{"", "/full", {}}, places, problem));
    EXPECT_NE(problem.find("folders"), std::string::npos);
}

TEST(ProgressTextTest, SaysTheRateAndTimeLeftOnceBytesHaveGone) {
    SendProgress progress{
        .files_done = 0, .files_total = 4, .bytes_done = 0, .bytes_total = 4'000'000};
    // With no bytes sent there is no rate to divide by, so both the rate and the time left are
    // omitted.
    EXPECT_EQ(ProgressText(progress, 0), "0/4 files, 0 bytes of 4.0 MB");
    progress.files_done = 1;
    progress.bytes_done = 1'000'000;
    // 1,000,000 bytes in 2 seconds is 500 kB/s, and the remaining 3,000,000 bytes at that rate
    // take 6 seconds. Units are decimal, so 1 MB is 1,000,000 bytes.
    EXPECT_EQ(ProgressText(progress, 2), "1/4 files, 1.0 MB of 4.0 MB, 500.0 kB/s, 0:06 left");
    progress.files_done = 4;
    progress.bytes_done = 4'000'000;
    // The rate is the average since the start, 4,000,000 bytes over 100 seconds, and with nothing
    // left to send the time is omitted.
    EXPECT_EQ(ProgressText(progress, 100), "4/4 files, 4.0 MB of 4.0 MB, 40.0 kB/s");
}

}  // namespace
}  // namespace vellumark::website
