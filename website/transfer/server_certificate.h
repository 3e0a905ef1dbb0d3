// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "website/transfer/remote_site.h"

namespace vellumark::website {

// "sha256//<base64>" of the public key of a PEM certificate, as CURLOPT_PINNEDPUBLICKEY takes
// it; empty when `pem` holds no certificate.
std::string PublicKeyPinOfPem(std::string_view pem);

// Who the server of the handle's last transfer said it was: its certificate's subject, issuer,
// dates and public key pin (CURLINFO_CERTINFO); empty when no certificate was seen.
ServerIdentity IdentityFromCertInfo(CURL* handle);

// Learns the identity of a server whose certificate the system does not vouch for: `probe` is
// an easy handle set up to reach the server as the real connection would, with no login. The
// handshake is made to fail at the key pin, after the certificate has been read and before
// any request or command is sent.
ServerIdentity ProbeServerIdentity(CURL* probe);

// `seen`, marked as not trusted: a server that showed a certificate is unknown, or has changed
// its key when a pin was given.
ServerIdentity WithTrustProblem(ServerIdentity seen, bool pinned);

// The message of a server that is not trusted, naming what it presented.
std::string UntrustedMessage(std::string_view where, const ServerIdentity& identity, bool pinned);

}  // namespace vellumark::website
