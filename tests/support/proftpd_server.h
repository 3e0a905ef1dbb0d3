// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ProFTPD on 127.0.0.1 for the FTPS connection's tests: explicit TLS required (or no TLS at
// all), one virtual user from a password file of its own, a passive port range, and every
// file it writes (pid, scoreboard, logs) in the rig's temporary folder.

#include <cstdint>
#include <string>

#include "tests/support/site_server_rig.h"

namespace vellumark::testing_support {

// How the server behaves where hosts' servers differ.
struct ProftpdOptions {
    bool tls = true;
    // Off: it refuses to store or rename over an existing file, as some hosts' servers do.
    bool allow_overwrite = true;
    // Off: it refuses MLSD, as servers that only know LIST do.
    bool mlsd = true;
    // Above 0: it aborts the upload of a file once it grows past this many KiB (552), as a full
    // disk or a quota does.
    int max_store_kib = 0;
};

class ProftpdServer final : public SiteServerRig {
public:
    // Starts the server; throws std::runtime_error, with its log, when it does not start.
    explicit ProftpdServer(const ProftpdOptions& options = {});

    std::uint16_t port() const { return port_; }
    // The site's root as the FTP user sees it: "/site" inside the user's chroot (as root), or
    // the folder's full path on disk (as an ordinary user, who cannot chroot).
    const std::string& site_root() const { return site_root_; }
    // Every command the server received, one a line ("USER alice", "PASS (hidden)", "STOR ...").
    std::string CommandLog() const;

private:
    std::uint16_t port_ = 0;
    std::string site_root_;
};

}  // namespace vellumark::testing_support
