// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Minisign's key formats. A public key is "Ed", an 8-byte key id and the 32-byte Ed25519 public
// key, written as base64 ("RW..."); its file is an untrusted comment line and that base64 line.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark::update {

inline constexpr std::size_t kKeyIdBytes = 8;
inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSecretKeyBytes = 64;  // libsodium's: seed, then the public key
inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr std::size_t kHashBytes = 64;  // BLAKE2b-512, what a prehashed signature covers

// The two bytes that open every minisign key.
inline constexpr std::string_view kKeyAlgorithm = "Ed";
// The prefix of the first line of every minisign key and signature file.
inline constexpr std::string_view kUntrustedCommentPrefix = "untrusted comment: ";

using KeyId = std::array<unsigned char, kKeyIdBytes>;

struct MinisignPublicKey {
    KeyId key_id{};
    std::array<unsigned char, kPublicKeyBytes> key{};
};

struct MinisignSecretKey {
    KeyId key_id{};
    std::array<unsigned char, kSecretKeyBytes> key{};
};

// The key read from its base64 text ("RW..."); nothing when it is not a minisign public key.
std::optional<MinisignPublicKey> ParsePublicKey(std::string_view base64);

// The key read from a public key file's text (an untrusted comment line, then the base64 line),
// or from its bare base64 line; nothing when it is neither.
std::optional<MinisignPublicKey> ParsePublicKeyFile(std::string_view text);

// The key as base64 text, as a trusted-keys list or "minisign -P" takes it.
std::string PublicKeyBase64(const MinisignPublicKey& key);

// The text of a public key file for `key`, as minisign writes it.
std::string PublicKeyFileText(const MinisignPublicKey& key);

// The key id as minisign shows it: the little-endian number in upper-case hex, without
// leading zeros (15 digits or fewer for one id in 16).
std::string KeyIdText(const KeyId& key_id);

// `text` without one trailing LF and one CR before it: a file's line as minisign reads it.
std::string_view WithoutLineEnd(std::string_view text);

}  // namespace vellumark::update
