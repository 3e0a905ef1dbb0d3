// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The publisher's side of signed installers: making a key pair and appending a signature
// trailer that the program's installer check (installer_signature.h) and minisign accept.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "update/signature/minisign_keys.h"

namespace vellumark::update {

struct KeyPair {
    MinisignPublicKey public_key;
    MinisignSecretKey secret_key;
};

enum class SignOutcome {
    kSigned,
    kNotARegularFile,  // missing, a symbolic link, a folder...
    kCannotOpen,       // not readable and writable
    kAlreadySigned,    // it ends with a signature trailer already
    kCannotRead,
    kCannotWrite,    // the trailer could not be appended in full
    kDoesNotVerify,  // the signature just made fails with the key's own public half: a damaged key
};

// Words for a message: "the file already carries a signature", ...
std::string_view ToText(SignOutcome outcome);

// A fresh key pair with a random key id.
KeyPair GenerateKeyPair();

// The text of a minisign signature file for data whose BLAKE2b-512 hash is `hash`.
std::string SignatureTextForHash(const MinisignSecretKey& key,
                                 std::span<const unsigned char, kHashBytes> hash,
                                 std::string_view trusted_comment);

// The text of a minisign signature file for `data`.
std::string SignatureTextForBytes(const MinisignSecretKey& key, std::string_view data,
                                  std::string_view trusted_comment);

// Appends to the installer at `path` the trailer that signs it as the installer of `build`,
// once that signature is checked with the key's own public half; the file is left unchanged
// when anything fails.
SignOutcome SignInstallerFile(const std::string& path, const MinisignSecretKey& key,
                              std::int32_t build);

}  // namespace vellumark::update
