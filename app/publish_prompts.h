// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The questions the "Publish..." dialog asks before it trusts a server or sends a password in
// the clear. The program shows real message boxes; tests answer them without blocking.

#include <string>

#include "website/transfer/remote_site.h"

namespace vellumark {

class PublishPrompts {
public:
    virtual ~PublishPrompts() = default;

    // First contact: shows the host key's type and fingerprint, or the certificate's subject,
    // issuer, dates and public-key pin. True when the user trusts it.
    virtual bool TrustNewServer(const std::string& host,
                                const website::ServerIdentity& identity) = 0;

    // The server's key is not the one trusted before: a warning that offers no way to trust
    // the new key. Where the old key can be removed here (`removable`), the user may choose to;
    // true when they did. Trusting the new key is then a first contact of its own.
    virtual bool RemoveChangedKey(const std::string& host, const website::ServerIdentity& identity,
                                  bool removable) = 0;

    // Plain FTP was chosen: true when the user accepts that the password and the files go
    // unencrypted.
    virtual bool AcceptPlainFtp() = 0;
};

}  // namespace vellumark
