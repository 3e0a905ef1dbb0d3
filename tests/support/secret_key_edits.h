// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Damaged minisign secret key files, made by changing the bytes of a good one. The offsets are
// minisign's own layout of the file's base64 line, written out here on purpose rather than taken
// from the code under test, so that a test would see that code drift from the format.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::update::testing_support {

// Where each field starts in the decoded base64 line of a secret key file.
struct SecretKeyFileOffsets {
    static constexpr std::size_t kOperations = 38;  // scrypt opslimit, 8 bytes little-endian
    static constexpr std::size_t kMemory = 46;      // scrypt memlimit, 8 bytes little-endian
    static constexpr std::size_t kKeyId = 54;       // 8 bytes
    static constexpr std::size_t kSeed = 62;        // the secret key's first 32 bytes...
    static constexpr std::size_t kPublicHalf = 94;  // ...then its public key, 32 bytes
    static constexpr std::size_t kChecksum = 126;   // BLAKE2b-256, 32 bytes
    static constexpr std::size_t kChecksumBytes = 32;
};

// The secret key file `text` with its decoded bytes changed by `edit`. Throws
// std::invalid_argument when `text` is no secret key file.
std::string EditSecretKeyFile(std::string_view text,
                              const std::function<void(std::vector<unsigned char>&)>& edit);

// Writes `value` as 8 bytes little-endian at `at`.
void PutLittleEndian64(std::vector<unsigned char>& bytes, std::size_t at, std::uint64_t value);

}  // namespace vellumark::update::testing_support
