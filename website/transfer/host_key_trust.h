// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether to trust the host key an SSH server shows, the way OpenSSH decides it: the key must
// be listed for the host in a known_hosts file (plain or hashed host names, wildcards), the
// program's own or the user's. A host listed with another key of the same type has changed
// its key: that is refused whatever the user accepted.

#include <string>
#include <string_view>

#include "website/transfer/remote_site.h"
#include "website/transfer/site_result.h"

namespace vellumark::website {

enum class KnownHostVerdict {
    kUnknown,  // no entry for this host and key type
    kKnown,    // listed with exactly this key
    kChanged,  // listed with another key of the same type
    kRevoked,  // the key is marked @revoked
};

// What the known_hosts text says of `key_blob` (the key as the server sends it) for the host
// written as known_hosts writes it ("example.org", "[example.org]:2222").
KnownHostVerdict LookUpKnownHost(std::string_view known_hosts_text, std::string_view host_name,
                                 std::string_view key_blob);

// The known_hosts text without the lines that list keys for the host (as LookUpKnownHost names
// it), so that a changed key can be accepted afresh. Comments, other hosts' lines and @revoked
// lines stay as they were, byte for byte.
std::string KnownHostsWithout(std::string_view known_hosts_text, std::string_view host_name);

// "example.org" for port 22, "[example.org]:2222" for another.
std::string KnownHostName(std::string_view host, int port);
// OpenSSH's fingerprint of a key blob: "SHA256:" and the unpadded base64 of its SHA-256.
std::string Sha256Fingerprint(std::string_view key_blob);
// The type a key blob names at its start ("ssh-ed25519"); "" when it is malformed.
std::string KeyTypeOfBlob(std::string_view key_blob);

class HostKeyTrust {
public:
    HostKeyTrust(SiteTrust trust, std::string host, int port);

    // Decides on the key the server presented, recording it in the program's own known_hosts
    // when the user accepted exactly this unknown key. kUntrusted with the key's type and
    // fingerprint when it is not trusted.
    SiteResult Check(std::string_view key_blob);
    // The key of the last Check.
    const ServerIdentity& identity() const { return identity_; }

private:
    SiteResult Record(std::string_view key_blob) const;

    SiteTrust trust_;
    std::string host_;
    std::string known_name_;
    ServerIdentity identity_;
};

}  // namespace vellumark::website
