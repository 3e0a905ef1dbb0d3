// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the test web and FTP servers share: a temporary folder the server's user can reach, a
// self-signed certificate for 127.0.0.1 made with the openssl command, the site's folder on
// disk, and the server run as a child process that is stopped when the rig goes out of scope.
// As root, the server serves as "nobody", so that file permissions bind it as they would a
// real hosting account; as an ordinary user, it serves as that user.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vellumark::testing_support {

class SiteServerRig {
public:
    static constexpr std::string_view kUser = "alice";
    static constexpr std::string_view kPassword = "correct horse";

    virtual ~SiteServerRig();
    SiteServerRig(const SiteServerRig&) = delete;
    SiteServerRig& operator=(const SiteServerRig&) = delete;

    // "sha256//<base64>" of the certificate's public key, as the openssl command works it out.
    const std::string& public_key_pin() const { return pin_; }
    // The folder on disk that the site's root is.
    const std::string& site_folder() const { return site_folder_; }
    // Makes a folder under the site's folder that the server may write in, or only read.
    std::string MakeSiteFolder(std::string_view relative, bool writable = true) const;
    // Writes a file under the site's folder, owned by the server's user.
    std::string WriteSiteFile(std::string_view relative, std::string_view contents) const;
    // Full path of a file in the rig's own folder (configuration, logs).
    std::string Own(std::string_view relative) const { return temp_.Child(relative); }

protected:
    // Makes the temporary folder, the certificate and `site_relative` ("home/site") as the
    // site's folder on disk.
    explicit SiteServerRig(std::string_view site_relative);

    // The user id and group id the server serves as.
    static uid_t ServerUserId();
    static gid_t ServerGroupId();
    // Their names, as servers' configuration files want them.
    static std::string ServerUserName();
    static std::string ServerGroupName();
    // Starts `argv` with its output in `log_name` and waits until every one of `ports` on
    // 127.0.0.1 takes connections; throws std::runtime_error with the log when it does not.
    void StartServer(const std::vector<std::string>& argv, std::string_view log_name,
                     const std::vector<std::uint16_t>& ports);

    const std::string& certificate() const { return certificate_; }
    const std::string& key() const { return key_; }
    const TempFolder& temp() const { return temp_; }

private:
    void Hand(const std::string& path) const;
    // Stops the server (SIGTERM, then SIGKILL after a deadline) and waits for it.
    void StopServer();

    TempFolder temp_;
    std::string certificate_;
    std::string key_;
    std::string pin_;
    std::string site_folder_;
    pid_t pid_ = -1;
};

// A loopback port nothing listens on right now, one the kernel hands to no socket bound to
// port 0 where it can.
std::uint16_t FreeLoopbackPort();

// The whole of a file, "" when there is none.
std::string ReadFileOrNothing(const std::string& path);

}  // namespace vellumark::testing_support
