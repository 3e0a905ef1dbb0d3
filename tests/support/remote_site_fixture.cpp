// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/remote_site_fixture.h"

namespace vellumark::website::testing_support {

using ::vellumark::testing_support::NginxDavServer;
using ::vellumark::testing_support::ProftpdOptions;
using ::vellumark::testing_support::ProftpdServer;
using ::vellumark::testing_support::SiteServerRig;

::testing::AssertionResult IsOk(const SiteResult& result) {
    if (result.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << FailureKindText(result.failure) << ": " << result.message;
}

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of its raw
// bytes.
void PrintTo(const ProtocolRow& row, std::ostream* out) {
    *out << row.name;
}

// The result becomes part of the test's name, so a row's name may hold only letters, digits and
// underscores and must differ from the other rows' names.
std::string ProtocolRowName(const ::testing::TestParamInfo<ProtocolRow>& info) {
    return info.param.name;
}

void RemoteSiteTest::SetUp() {
    // A server that cannot start throws here, which fails the test: nothing is skipped.
    if (is_ftp()) {
        // Just one of ftp_ and dav_ is set; server(), Address() and ServerLog() choose by which
        // pointer is not null.
        ftp_ = std::make_unique<ProftpdServer>(ProftpdOptions{.tls = uses_tls()});
    } else {
        dav_ = std::make_unique<NginxDavServer>(uses_tls());
    }
}

bool RemoteSiteTest::uses_tls() const {
    return GetParam().protocol == SiteProtocol::kFtps ||
           GetParam().protocol == SiteProtocol::kWebDav;
}

bool RemoteSiteTest::is_ftp() const {
    return GetParam().protocol == SiteProtocol::kFtps ||
           GetParam().protocol == SiteProtocol::kPlainFtp;
}

// Needs SetUp to have finished: before that both pointers are null and dav_ would be dereferenced.
SiteServerRig& RemoteSiteTest::server() const {
    if (ftp_) return *ftp_;
    return *dav_;
}

SiteAddress RemoteSiteTest::Address() const {
    // The port, and for FTP the root too, come from the running server, so the address cannot be
    // built before SetUp.
    return {.protocol = GetParam().protocol,
            .user = std::string(SiteServerRig::kUser),
            .host = "127.0.0.1",
            .port = ftp_ ? ftp_->port() : dav_->dav_port(),
            .root = ftp_ ? ftp_->site_root() : NginxDavServer::site_root()};
}

SiteTrust RemoteSiteTest::PinnedTrust() const {
    SiteTrust trust;
    trust.pinned_public_key = server().public_key_pin();
    return trust;
}

// Open() is not called here, so a test can check for itself how opening fails with a wrong
// password or pin.
std::unique_ptr<RemoteSite> RemoteSiteTest::Connect(const SiteTrust& trust,
                                                    const TransferLimits& limits,
                                                    const std::string& password) const {
    SiteLogin login;
    login.password = password;
    return MakeRemoteSite(Address(), login, trust, limits, cancel_);
}

std::unique_ptr<RemoteSite> RemoteSiteTest::Connect() const {
    TransferLimits limits;
    // Only these two limits are changed; the others keep the defaults of TransferLimits.
    limits.connect_seconds = 5;
    limits.stall_seconds = 10;
    return Connect(PinnedTrust(), limits, std::string(SiteServerRig::kPassword));
}

std::unique_ptr<RemoteSite> RemoteSiteTest::Opened() const {
    std::unique_ptr<RemoteSite> site = Connect();
    const SiteResult opened = site->Open();
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The test
    // is marked as failed but goes on with the unopened site.
    EXPECT_TRUE(opened.ok()) << opened.message;
    return site;
}

std::string RemoteSiteTest::ServerLog() const {
    return ftp_ ? ftp_->CommandLog() : dav_->RequestLog();
}

}  // namespace vellumark::website::testing_support

namespace vellumark::website {

// The two printers sit outside testing_support because argument-dependent lookup searches the
// namespace of the printed type.
void PrintTo(const SiteResult& result, std::ostream* out) {
    *out << FailureKindText(result.failure);
    if (!result.message.empty()) *out << " (" << result.message << ")";
}

void PrintTo(SiteFailure failure, std::ostream* out) {
    *out << FailureKindText(failure);
}

}  // namespace vellumark::website
