// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "website/transfer/site_address.h"
#include "website/transfer/site_result.h"

namespace vellumark::website {

// How to log in. The password is only ever held in memory: it comes from a file, the keyring
// or a prompt, never from the command line or the settings file.
struct SiteLogin {
    std::string password;       // empty when a key or the agent logs in
    std::string identity_file;  // SFTP: a private key file (Ed25519 or ECDSA)
    bool use_agent = false;     // SFTP: ask ssh-agent
};

// What makes a server trusted. Nothing is trusted on first sight: an unknown host key or an
// unverifiable certificate fails with kUntrusted unless the user named exactly that key.
struct SiteTrust {
    std::string own_known_hosts;    // the program's known_hosts file: read, and written on accept
    std::string user_known_hosts;   // the user's ~/.ssh/known_hosts: only ever read
    std::string accept_host_key;    // "SHA256:<base64>": trust and record this one unknown key
    std::string pinned_public_key;  // FTPS/https: "sha256//<base64>" of a self-signed server
};

// Deadlines and limits of every transfer.
struct TransferLimits {
    long connect_seconds = 10;
    // Slower than this many bytes a second for stall_seconds counts as a dropped connection.
    long stall_bytes_per_second = 1024;
    long stall_seconds = 30;
    std::uint64_t max_bytes_per_second = 0;  // 0: no limit
};

// Why a server is not trusted. A key never seen before is the user's to accept; a changed one
// is not, until the user has removed the old one (as ssh makes them do), and a revoked one never.
enum class TrustProblem {
    kNone,
    kUnknown,  // no known_hosts entry, or a certificate the system does not vouch for
    kChanged,  // known with another key of the same type, or not the pinned public key
    kRevoked,  // the key is marked @revoked
};

// Who the server said it was, for the message of a refusal and the first-contact dialog.
struct ServerIdentity {
    std::string key_type;     // "ssh-ed25519", "ecdsa-sha2-nistp256"... or "certificate"
    std::string fingerprint;  // "SHA256:<base64>" of a host key, "sha256//<base64>" of a public key
    std::string details;      // a certificate's subject, issuer and dates; empty for host keys
    TrustProblem problem = TrustProblem::kNone;
    // For a changed host key: the known_hosts file that lists the old one.
    std::string listed_in;
};

struct RemoteEntry {
    std::string name;  // bytes as the server gave them
    std::uint64_t size = 0;
    bool is_folder = false;
};

// Called with the number of bytes sent since the previous call.
using SentBytes = std::function<void(std::uint64_t)>;

// One connection to the site. Paths are relative to the site's root, '/'-separated, and never
// empty, absolute or holding "." or ".." parts; a path that does not keep to that is refused
// with kBadName before anything is sent. Every call returns within the limits' deadlines, and
// soon after the cancel flag is set (kCancelled).
class RemoteSite {
public:
    virtual ~RemoteSite() = default;

    // Connects, checks the server's identity, logs in and checks that the root is a folder.
    virtual SiteResult Open() = 0;
    // The identity the server presented at Open, also when it was not trusted.
    virtual const ServerIdentity& Identity() const = 0;

    // Makes the folder and any missing parents (mode 0755 where the protocol allows).
    virtual SiteResult MakeFolders(const std::string& folder) = 0;
    // The size of a file; nullopt when there is none.
    virtual SiteResult SizeOf(const std::string& path, std::optional<std::uint64_t>& size) = 0;
    // Sends a local file (mode 0644 where the protocol allows), continuing an earlier partial
    // copy of it at resume_from bytes where the protocol can append.
    virtual SiteResult Upload(const std::string& local_path, const std::string& path,
                              std::uint64_t resume_from, const SentBytes& sent) = 0;
    // Sends bytes held in memory (the page, the record).
    virtual SiteResult UploadBytes(std::string_view bytes, const std::string& path) = 0;
    // Renames a file into place, replacing the file of that name if there is one.
    virtual SiteResult Replace(const std::string& from, const std::string& to) = 0;
    virtual SiteResult Remove(const std::string& path) = 0;
    // The entries of a folder ("" is the root), without "." and "..".
    virtual SiteResult List(const std::string& folder, std::vector<RemoteEntry>& entries) = 0;
    // Reads a small file (the record); more than max_bytes is refused, not truncated.
    virtual SiteResult Download(const std::string& path, std::uint64_t max_bytes,
                                std::string& bytes) = 0;
    // Reads the first `count` bytes of a file (all of it when it is shorter); `count` > 0.
    virtual SiteResult DownloadHead(const std::string& path, std::uint64_t count,
                                    std::string& bytes) = 0;
};

// A connection of the address's protocol; nothing is sent before Open. The cancel flag must
// outlive the connection.
std::unique_ptr<RemoteSite> MakeRemoteSite(const SiteAddress& address, const SiteLogin& login,
                                           const SiteTrust& trust, const TransferLimits& limits,
                                           const std::atomic<bool>& cancel);

}  // namespace vellumark::website
