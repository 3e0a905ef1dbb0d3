// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vellumark::website {

// Whether the private key file at `path` holds an RSA key: an OpenSSH key file whose public
// part (never encrypted) is "ssh-rsa", a PEM "RSA PRIVATE KEY", or a key whose ".pub" file
// next to it starts with "ssh-rsa". libssh2 1.10 signs with RSA only by SHA-1, which current
// OpenSSH servers refuse: the login would fail without saying why.
bool IsRsaKeyFile(const std::string& path);

}  // namespace vellumark::website
