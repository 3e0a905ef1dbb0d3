// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text of a minisign signature file, four lines each ended by LF:
//   untrusted comment: <anything>
//   base64 of "ED", the signer's key id and the Ed25519 signature of the data's BLAKE2b-512 hash
//   trusted comment: <text>
//   base64 of the Ed25519 global signature of (the signature's 64 bytes, then <text>)

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "update/signature/minisign_keys.h"

namespace vellumark::update {

// The two bytes that open a signature over the BLAKE2b-512 hash of the data ("prehashed").
inline constexpr std::string_view kPrehashedAlgorithm = "ED";
inline constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

struct MinisignSignature {
    std::string untrusted_comment;
    KeyId key_id{};
    std::array<unsigned char, kSignatureBytes> signature{};
    std::string trusted_comment;
    std::array<unsigned char, kSignatureBytes> global_signature{};
};

// The signature that `text` holds; nothing when it is not a well-formed prehashed minisign
// signature (the legacy "Ed" form included, which signs the data itself).
std::optional<MinisignSignature> ParseSignatureText(std::string_view text);

// The text of a signature file for `signature`. The comments must not hold a line break.
std::string FormatSignatureText(const MinisignSignature& signature);

// What the global signature covers: the signature's bytes, then the trusted comment.
std::string GlobalSignedBytes(const MinisignSignature& signature);

}  // namespace vellumark::update
