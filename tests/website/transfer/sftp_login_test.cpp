// SPDX-License-Identifier: GPL-3.0-or-later
// Logging in to a real sshd with the key files a user may have.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/website/transfer/sftp_site_fixture.h"

namespace vellumark::website {
namespace {

class SftpLoginTest : public SftpSiteFixture {};

TEST_F(SftpLoginTest, EcdsaKeyLogsInAlsoWithoutItsPublicFileNextToIt) {
    const std::string key = server.AuthorizeNewKey("ecdsa", "client_ecdsa");
    SiteLogin login;
    login.identity_file = key;
    SiteResult opened = Connect(login, Trusted())->Open();
    EXPECT_TRUE(opened.ok()) << opened.message;

    // libssh2 derives the public key from the private one.
    std::filesystem::remove(key + ".pub");
    opened = Connect(login, Trusted())->Open();
    EXPECT_TRUE(opened.ok()) << opened.message;
}

TEST_F(SftpLoginTest, RsaKeyFailsWithAMessageSayingWhy) {
    SiteLogin login;
    // Authorized on the server: only the signature libssh2 can make stands in the way.
    login.identity_file = server.AuthorizeNewKey("rsa", "client_rsa");
    std::filesystem::remove(login.identity_file + ".pub");
    const SiteResult refused = Connect(login, Trusted())->Open();
    EXPECT_EQ(refused.failure, SiteFailure::kAuthentication) << refused.message;
    EXPECT_NE(refused.message.find("RSA keys are not supported by this SSH library; use an "
                                   "Ed25519 or ECDSA key"),
              std::string::npos)
        << refused.message;
}

TEST_F(SftpLoginTest, KeyTheServerDoesNotKnowIsAnAuthenticationFailure) {
    SiteLogin login;
    login.identity_file = server.folder().Child("stranger_ed25519");
    server.StrangerPublicKey("ed25519");
    const SiteResult refused = Connect(login, Trusted())->Open();
    EXPECT_EQ(refused.failure, SiteFailure::kAuthentication) << refused.message;
    EXPECT_EQ(refused.message.find("RSA"), std::string::npos) << refused.message;
}

}  // namespace
}  // namespace vellumark::website
