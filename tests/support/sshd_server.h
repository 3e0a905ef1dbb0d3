// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real OpenSSH server for the SFTP tests: /usr/sbin/sshd on 127.0.0.1 and a free port, with
// its own Ed25519 host key, its configuration, authorized keys and log all in a temporary
// folder, serving SFTP (internal-sftp) to the user the tests run as, who logs in with a key
// the server makes. Root may log in by key only, as on a real server.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "tests/support/temp_folder.h"

namespace vellumark::testing_support {

class SshdServer {
public:
    // Starts the server and waits (with a deadline) until it listens; throws with its log
    // when it cannot start.
    SshdServer();
    // Stops the server (SIGTERM, then SIGKILL past a deadline) and removes its folder.
    ~SshdServer();
    SshdServer(const SshdServer&) = delete;
    SshdServer& operator=(const SshdServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The user the tests run as, who may log in.
    const std::string& user() const { return user_; }
    // An Ed25519 private key file the server accepts for the user.
    std::string client_key() const { return folder_.Child("client_ed25519"); }
    // What `ssh-keygen -lf` says of the server's host key: "SHA256:<base64>".
    const std::string& host_key_fingerprint() const { return host_fingerprint_; }
    // The host key's public line, "ssh-ed25519 AAAA... comment".
    std::string host_public_key() const;
    // A folder inside the temporary one, open to the server, for a test's site.
    std::string MakeSiteFolder(const std::string& name) const;
    // Makes one more key pair of `type` ("rsa", "ed25519") for the user and authorizes it;
    // returns the private key file.
    std::string AuthorizeNewKey(const std::string& type, const std::string& name) const;
    // A key pair of `type` that nobody authorized; returns the public line.
    std::string StrangerPublicKey(const std::string& type) const;
    // What the server has logged so far (it logs at DEBUG1: every login request shows).
    std::string Log() const;

    const TempFolder& folder() const { return folder_; }

private:
    bool Start();  // false when the port was taken meanwhile
    void Stop();

    TempFolder folder_;
    std::string user_;
    std::string host_fingerprint_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vellumark::testing_support
