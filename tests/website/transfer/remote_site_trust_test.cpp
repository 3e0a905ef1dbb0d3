// SPDX-License-Identifier: GPL-3.0-or-later
// A self-signed server over FTPS and https: refused before the login when nothing vouches for
// it, with what it presented in the message, and trusted once its public key is pinned.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/remote_site_fixture.h"
#include "tests/support/site_server_rig.h"

namespace vellumark::website {
namespace {

using testing_support::IsOk;
using testing_support::kFtpsRow;
using testing_support::kWebDavRow;
using testing_support::ProtocolRowName;
using testing_support::RemoteSiteTest;
using ::vellumark::testing_support::SiteServerRig;

using TrustTest = RemoteSiteTest;

TransferLimits ShortLimits() {
    TransferLimits limits;
    limits.connect_seconds = 5;
    return limits;
}

TEST_P(TrustTest, SelfSignedServerIsRefusedBeforeLoginThenTrustedByItsPin) {
    const std::unique_ptr<RemoteSite> untrusted =
        Connect(SiteTrust{}, ShortLimits(), std::string(SiteServerRig::kPassword));
    const SiteResult refused = untrusted->Open();
    EXPECT_EQ(refused.failure, SiteFailure::kUntrusted) << refused.message;
    EXPECT_EQ(untrusted->Identity().fingerprint, server().public_key_pin());
    EXPECT_EQ(untrusted->Identity().problem, TrustProblem::kUnknown);
    EXPECT_NE(untrusted->Identity().details.find("vellumark-test-site"), std::string::npos)
        << untrusted->Identity().details;
    for (const std::string& shown : {server().public_key_pin(), std::string("vellumark-test-site")})
        EXPECT_NE(refused.message.find(shown), std::string::npos) << refused.message;
    // No user name, password or request went to the server.
    EXPECT_EQ(ServerLog().find("USER"), std::string::npos) << ServerLog();
    EXPECT_EQ(ServerLog().find("/site"), std::string::npos) << ServerLog();

    SiteTrust pinned;
    pinned.pinned_public_key = untrusted->Identity().fingerprint;
    const std::unique_ptr<RemoteSite> trusted =
        Connect(pinned, ShortLimits(), std::string(SiteServerRig::kPassword));
    EXPECT_TRUE(IsOk(trusted->Open()));
    EXPECT_EQ(trusted->Identity().fingerprint, server().public_key_pin());
}

TEST_P(TrustTest, AnotherKeyThanThePinnedOneIsRefusedBeforeLogin) {
    SiteTrust pinned;
    pinned.pinned_public_key = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    const std::unique_ptr<RemoteSite> site =
        Connect(pinned, ShortLimits(), std::string(SiteServerRig::kPassword));
    const SiteResult refused = site->Open();
    EXPECT_EQ(refused.failure, SiteFailure::kUntrusted) << refused.message;
    EXPECT_NE(refused.message.find(server().public_key_pin()), std::string::npos)
        << refused.message;
    // The pinned key was the one trusted: this is a changed key, not a first contact.
    EXPECT_EQ(site->Identity().problem, TrustProblem::kChanged);
    EXPECT_EQ(ServerLog().find("USER"), std::string::npos) << ServerLog();
    EXPECT_EQ(ServerLog().find("/site"), std::string::npos) << ServerLog();
}

INSTANTIATE_TEST_SUITE_P(Protocols, TrustTest, ::testing::Values(kFtpsRow, kWebDavRow),
                         ProtocolRowName);

}  // namespace
}  // namespace vellumark::website
