// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Minisign's secret key file: an untrusted comment line, then the base64 of "Ed", the key
// derivation ("Sc" for scrypt, two zero bytes for none), "B2", the scrypt salt and its two cost
// limits (8 bytes little-endian each), then the key id, the secret key and a BLAKE2b-256
// checksum of "Ed", key id and secret key; with a password, those last three are XORed with
// scrypt's output for the password, as minisign does. minisign leaves that checksum all zero in
// an unencrypted key; a key is then checked by deriving its public half from its secret seed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/signature/minisign_keys.h"

namespace vellumark::update {

// The scrypt cost limits stored in an encrypted key file and needed again to read it.
struct KdfCost {
    std::uint64_t operations = 0;
    std::uint64_t memory_bytes = 0;
};

// Minisign's own cost (libsodium's "sensitive" limits: about 1 GiB and a few seconds). It is also
// the most a key file may ask for: minisign never writes more, and a damaged limit could make
// scrypt run for days or take all memory.
inline constexpr KdfCost kMinisignKdfCost{33554432, 1073741824};

enum class SecretKeyOutcome {
    kRead,
    kMalformed,         // not a minisign secret key file
    kUnsupported,       // a key of another algorithm, key derivation or checksum
    kTooCostly,         // the scrypt limits are beyond kMinisignKdfCost
    kWrongPassword,     // an encrypted key's checksum does not match: a wrong password or damage
    kDamaged,           // an unencrypted key's checksum or public half does not match its secret
    kDerivationFailed,  // scrypt could not run (not enough memory, say)
};

// Words for a message: "the password is wrong or the key file is damaged", ...
std::string_view ToText(SecretKeyOutcome outcome);

struct SecretKeyRead {
    SecretKeyOutcome outcome = SecretKeyOutcome::kMalformed;
    MinisignSecretKey key;  // valid when outcome is kRead
};

// The text of a secret key file for `key`: encrypted with `password` at `cost`, or unencrypted
// when there is no password. Throws std::runtime_error when scrypt cannot run.
std::string SecretKeyFileText(const MinisignSecretKey& key,
                              const std::optional<std::string>& password,
                              KdfCost cost = kMinisignKdfCost);

// True when the key file's text says that reading it needs a password.
bool SecretKeyFileIsEncrypted(std::string_view text);

// The key that a secret key file's text holds; `password` is used only when it is encrypted.
SecretKeyRead ReadSecretKeyFile(std::string_view text, std::string_view password);

}  // namespace vellumark::update
