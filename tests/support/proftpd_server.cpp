// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/proftpd_server.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/run_process.h"

namespace vellumark::testing_support {

namespace {

// Sets up a ProFTPD server for one test: it hashes the password, writes user and group files,
// builds a configuration from the ProftpdOptions and starts the daemon on a free loopback port.
// Whether the process runs as root decides both the site's path as clients see it and whether
// logins are locked into their home folder, so these two must change together. The configuration
// has to be closed before StartServer, as the daemon reads it at startup.
constexpr std::uint16_t kPassivePorts = 16;

}  // namespace

ProftpdServer::ProftpdServer(const ProftpdOptions& options)
    : SiteServerRig("home/site"), port_(FreeLoopbackPort()) {
    const bool as_root = ::geteuid() == 0;
    // Only root can lock a user into a folder: an ordinary user's server shows the real paths.
    site_root_ = as_root ? "/site" : site_folder();

    const ProcessResult hash = RunProcess(
        {"/usr/bin/openssl", "passwd", "-6", std::string(kPassword)}, std::chrono::seconds(30));
    if (hash.exit_code != 0) throw std::runtime_error("openssl passwd failed: " + hash.err);
    // ProFTPD takes on the ids from the user's entry after login, so they decide which files a
    // session may touch.
    const std::string uid = std::to_string(ServerUserId());
    const std::string gid = std::to_string(ServerGroupId());
    {
        std::ofstream users(Own("passwd"));
        // The hash is cut at its newline because more fields follow on the same line: ids, an
        // empty comment, home folder and shell.
        users << kUser << ':' << hash.out.substr(0, hash.out.find('\n')) << ':' << uid << ':' << gid
              << "::" << temp().Child("home") << ":/bin/false\n";
        std::ofstream groups(Own("group"));
        groups << "site:x:" << gid << ":\n";
    }
    // ProFTPD will not read a password file that others may read.
    std::filesystem::permissions(
        Own("passwd"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Computed as int so that port_ + 1 cannot wrap round to 0. Port 40000 gives the passive range
    // 40001 to 40017, both ends included; port 65535 gives 65519 to 65535, as the cap keeps the
    // top end a valid port.
    const auto passive_low =
        static_cast<std::uint16_t>(std::min<int>(port_ + 1, 65535 - kPassivePorts));
    std::ofstream config(Own("proftpd.conf"));
    config << "ServerType standalone\n"
              "ServerName \"vellumark test\"\n"
              "DefaultAddress 127.0.0.1\n"
              "SocketBindTight on\n"
              "UseIPv6 off\n"
              "Port "
           << port_ << "\nPassivePorts " << passive_low << ' ' << passive_low + kPassivePorts
           << "\n"
              "PidFile "
           << Own("proftpd.pid") << "\nScoreboardFile " << Own("proftpd.scoreboard")
           << "\n"
              "DelayTable none\n"
              // Its control socket would be one for the whole machine.
              "ControlsEngine off\n"
              "WtmpLog off\n"
              "UseReverseDNS off\n"
              "SystemLog "
           << Own("system.log") << "\nTransferLog none\n"
           << "LogFormat commands \"%r\"\n"
           << "ExtendedLog " << Own("commands.log")
           << " ALL commands\n"
              "AuthOrder mod_auth_file.c\n"
              "AuthUserFile "
           << Own("passwd") << "\nAuthGroupFile " << Own("group")
           << "\n"
              "RequireValidShell off\n"
              "Umask 022\n"
           << "AllowOverwrite " << (options.allow_overwrite ? "on" : "off")
           << "\n"
              "AllowStoreRestart on\n"
              "MaxLoginAttempts 10\n";
    // Named even when not root: ProFTPD otherwise tries to become root for its sessions.
    config << "User " << ServerUserName() << "\nGroup " << ServerGroupName() << "\n";
    // Makes the home folder the root for clients, which is why site_root_ is "/site" in this case.
    if (as_root) config << "DefaultRoot ~\n";
    // Refuses MLSD alone, so a client has to list folders with another command.
    if (!options.mlsd) config << "<Limit MLSD>\n  DenyAll\n</Limit>\n";
    // At 0 or below the directive is left out and uploads have no size limit.
    if (options.max_store_kib > 0)
        config << "MaxStoreFileSize " << options.max_store_kib << " Kb\n";
    // The module is loaded first because ProFTPD rejects directives it does not know yet.
    // TLSRequired on refuses unencrypted logins and data connections alike.
    if (options.tls) {
        config << "LoadModule mod_tls.c\n"
                  "TLSEngine on\n"
                  "TLSRequired on\n"
                  "TLSProtocol TLSv1.2 TLSv1.3\n"
                  "TLSRSACertificateFile "
               << certificate() << "\nTLSRSACertificateKeyFile " << key()
               << "\n"
                  // libcurl starts a new TLS session on each data connection.
                  "TLSOptions NoSessionReuseRequired\n"
                  "TLSLog "
               << Own("tls.log") << "\n";
    }
    config.close();
    if (!config) throw std::runtime_error("cannot write the ProFTPD configuration");
    // With -n the daemon stays in the foreground instead of detaching, so the started process is
    // the server itself.
    StartServer({"/usr/sbin/proftpd", "-n", "-q", "-c", Own("proftpd.conf")}, "proftpd.log",
                {port_});
}

// One line per command, as the client sent it, because the log format is just "%r".
std::string ProftpdServer::CommandLog() const {
    return ReadFileOrNothing(Own("commands.log"));
}

}  // namespace vellumark::testing_support
