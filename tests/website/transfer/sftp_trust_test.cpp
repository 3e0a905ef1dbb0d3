// SPDX-License-Identifier: GPL-3.0-or-later
// The server's host key against a real sshd: unknown keys are refused with the fingerprint
// OpenSSH's own tool shows, accepted only when named exactly, recorded only in the program's
// file; a changed key is refused whatever the user accepted; nothing of the login leaves
// before the key is trusted.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/run_process.h"
#include "tests/website/transfer/sftp_site_fixture.h"

namespace vellumark::website {
namespace {

using testing_support::ReadWholeFile;
using testing_support::RunProcess;

// sshd logs this (at DEBUG1) for every login method a client tries, "none" included.
constexpr std::string_view kLoginRequest = "userauth-request";

class SftpTrustTest : public SftpSiteFixture {
protected:
    // The base64 of the host key, as known_hosts lists it.
    std::string HostKeyBase64() const {
        const std::string line = server.host_public_key();
        const std::size_t start = line.find(' ') + 1;
        return line.substr(start, line.find(' ', start) - start);
    }
};

TEST_F(SftpTrustTest, UnknownKeyIsRefusedWithItsFingerprintThenAcceptedAndRecorded) {
    const std::string user_file_before = "elsewhere.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5\n";
    std::ofstream(user_known_hosts) << user_file_before;

    std::unique_ptr<RemoteSite> site = Connect(KeyLogin(), Unknown());
    const SiteResult refused = site->Open();
    EXPECT_EQ(refused.failure, SiteFailure::kUntrusted) << refused.message;
    EXPECT_NE(refused.message.find(server.host_key_fingerprint()), std::string::npos)
        << refused.message;
    EXPECT_NE(refused.message.find("ssh-ed25519"), std::string::npos) << refused.message;
    EXPECT_EQ(site->Identity().fingerprint, server.host_key_fingerprint());
    EXPECT_EQ(site->Identity().key_type, "ssh-ed25519");
    EXPECT_EQ(site->Identity().problem, TrustProblem::kUnknown);
    EXPECT_FALSE(ReadWholeFile(own_known_hosts).has_value());
    EXPECT_EQ(server.Log().find(kLoginRequest), std::string::npos) << server.Log();

    SiteTrust accepting = Unknown();
    accepting.accept_host_key = server.host_key_fingerprint();
    const SiteResult accepted = Connect(KeyLogin(), accepting)->Open();
    ASSERT_TRUE(accepted.ok()) << accepted.message;
    const std::string recorded = ReadWholeFile(own_known_hosts).value_or("");
    EXPECT_EQ(recorded, "[127.0.0.1]:" + std::to_string(server.port()) + " ssh-ed25519 " +
                            HostKeyBase64() + "\n");
    EXPECT_EQ(ReadWholeFile(user_known_hosts), user_file_before);

    // Recorded: known from now on, with nothing accepted.
    const SiteResult known = Connect(KeyLogin(), Unknown())->Open();
    EXPECT_TRUE(known.ok()) << known.message;
}

TEST_F(SftpTrustTest, AcceptingAnotherFingerprintTrustsNothing) {
    SiteTrust accepting = Unknown();
    accepting.accept_host_key = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
    const SiteResult refused = Connect(KeyLogin(), accepting)->Open();
    EXPECT_EQ(refused.failure, SiteFailure::kUntrusted) << refused.message;
    EXPECT_FALSE(ReadWholeFile(own_known_hosts).has_value());
}

TEST_F(SftpTrustTest, HashedEntryInTheUsersFileIsKnownAndLeftAlone) {
    std::ofstream(user_known_hosts) << KnownHostsLine();
    const testing_support::ProcessResult hashed =
        RunProcess({"/usr/bin/ssh-keygen", "-H", "-f", user_known_hosts}, std::chrono::seconds(30));
    ASSERT_EQ(hashed.exit_code, 0) << hashed.err;
    const std::string user_file = ReadWholeFile(user_known_hosts).value_or("");
    ASSERT_EQ(user_file.rfind("|1|", 0), 0U) << user_file;

    const SiteResult opened = Connect(KeyLogin(), Unknown())->Open();
    EXPECT_TRUE(opened.ok()) << opened.message;
    EXPECT_EQ(ReadWholeFile(user_known_hosts), user_file);
    EXPECT_FALSE(ReadWholeFile(own_known_hosts).has_value());
}

TEST_F(SftpTrustTest, ChangedKeyIsRefusedAndNeverRecordedWhateverWasAccepted) {
    server.folder().MakeFolder("program");
    const std::string old_entry =
        "[127.0.0.1]:" + std::to_string(server.port()) + " " + server.StrangerPublicKey("ed25519");
    std::ofstream(own_known_hosts) << old_entry;

    SiteTrust accepting = Unknown();
    accepting.accept_host_key = server.host_key_fingerprint();
    SiteLogin login = KeyLogin();
    login.password = "secret";
    const std::unique_ptr<RemoteSite> site = Connect(login, accepting);
    const SiteResult refused = site->Open();
    EXPECT_EQ(refused.failure, SiteFailure::kUntrusted) << refused.message;
    EXPECT_NE(refused.message.find("CHANGED"), std::string::npos) << refused.message;
    // Not one to accept: the old key is named where it must be removed first.
    EXPECT_EQ(site->Identity().problem, TrustProblem::kChanged);
    EXPECT_EQ(site->Identity().listed_in, own_known_hosts);
    EXPECT_NE(refused.message.find(server.host_key_fingerprint()), std::string::npos);
    EXPECT_EQ(ReadWholeFile(own_known_hosts), old_entry);
    EXPECT_EQ(server.Log().find(kLoginRequest), std::string::npos) << server.Log();
}

TEST_F(SftpTrustTest, NoPasswordLeavesBeforeTheKeyIsTrusted) {
    SiteLogin login;
    login.password = "not-the-password";
    const SiteResult refused = Connect(login, Unknown())->Open();
    EXPECT_EQ(refused.failure, SiteFailure::kUntrusted) << refused.message;
    EXPECT_EQ(server.Log().find(kLoginRequest), std::string::npos) << server.Log();

    // The same login once the key is trusted does reach the server's password check (the
    // test user's password is not known to the test, so it is refused, cleanly).
    const SiteResult denied = Connect(login, Trusted())->Open();
    EXPECT_EQ(denied.failure, SiteFailure::kAuthentication) << denied.message;
    EXPECT_NE(server.Log().find("method password"), std::string::npos) << server.Log();
}

}  // namespace
}  // namespace vellumark::website
