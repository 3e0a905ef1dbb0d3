// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/minisign_secret_key_file.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "update/signature/base64_text.h"
#include "update/signature/sodium_ready.h"

namespace vellumark::update {
namespace {

// Writes and reads minisign secret key files: a comment line, then a base64 line that packs a
// fixed sequence of fields. SecretKeyFileText fills a SecretKeyFields, encrypts its protected part
// when there is a password, and writes the fields in order. ReadSecretKeyFile goes the other way:
// DecodeFields unpacks them, the tags and scrypt limits are checked, the password is applied, and
// the key is returned only if its checksum and public half agree with it. Buffers that held key
// material are wiped along the way.
constexpr std::string_view kScrypt = "Sc";
// The length is given because a string_view made from the literal alone would stop at the first
// NUL and be empty.
constexpr std::string_view kNoDerivation{"\0\0", 2};
constexpr std::string_view kBlake2 = "B2";
constexpr std::size_t kSaltBytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr std::size_t kChecksumBytes = crypto_generichash_BYTES;
// Key id, secret key and checksum: the part a password protects.
constexpr std::size_t kProtectedBytes = kKeyIdBytes + kSecretKeyBytes + kChecksumBytes;

// The file's bytes after base64, in order.
struct SecretKeyFields {
    // The three two-byte tags name the signature algorithm, the key derivation and the checksum.
    // ReadSecretKeyFile accepts one value for the first and third, and two for the derivation.
    std::array<unsigned char, 2> algorithm{};
    std::array<unsigned char, 2> derivation{};
    std::array<unsigned char, 2> checksum_algorithm{};
    // The salt and the two limits below are scrypt's inputs. They stay zero in a file written
    // without a password.
    std::array<unsigned char, kSaltBytes> salt{};
    std::uint64_t operations = 0;
    std::uint64_t memory_bytes = 0;
    std::array<unsigned char, kProtectedBytes> protected_part{};
};
// Added up field by field, as sizeof could include padding: the tags and a 32-byte salt end at
// byte 38, where a 64-bit number is usually not aligned.
constexpr std::size_t kFieldBytes = 2 + 2 + 2 + kSaltBytes + 8 + 8 + kProtectedBytes;

void PutBytes(std::vector<unsigned char>& out, std::span<const unsigned char> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutLittleEndian(std::vector<unsigned char>& out, std::uint64_t value) {
    // Lowest byte first, whatever the machine's own order: 33554432, or 0x02000000, is written as
    // 00 00 00 02 00 00 00 00.
    for (int byte = 0; byte < 8; ++byte)
        out.push_back(static_cast<unsigned char>(value >> (8 * byte)));
}

bool Equals(std::span<const unsigned char> bytes, std::string_view text) {
    // The form of std::equal with both ends also compares lengths, so a shorter or longer tag is
    // unequal and is not read past its end.
    return std::equal(bytes.begin(), bytes.end(), text.begin(), text.end());
}

std::array<unsigned char, kChecksumBytes> Checksum(const MinisignSecretKey& key) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kChecksumBytes);
    // The algorithm tag is hashed ahead of the key id and the key. This order is part of the file
    // format; changing it would make existing files fail their checksum. The salt and the limits
    // are not covered.
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kKeyAlgorithm.data()),
                              kKeyAlgorithm.size());
    crypto_generichash_update(&state, key.key_id.data(), key.key_id.size());
    crypto_generichash_update(&state, key.key.data(), key.key.size());
    std::array<unsigned char, kChecksumBytes> checksum{};
    crypto_generichash_final(&state, checksum.data(), checksum.size());
    return checksum;
}

bool IsAllZero(std::span<const unsigned char> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte == 0; });
}

bool CostsAtMostMinisigns(const SecretKeyFields& fields) {
    // Both limits are inclusive, so a file written at exactly minisign's own cost is still read.
    return fields.operations <= kMinisignKdfCost.operations &&
           fields.memory_bytes <= kMinisignKdfCost.memory_bytes;
}

// True when the key's second half is the public key of its first half (its seed), as in every
// key libsodium makes: a flipped byte in either half breaks this.
bool PublicHalfMatchesSeed(const MinisignSecretKey& key) {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> derived{};
    crypto_sign_seed_keypair(public_key.data(), derived.data(), key.key.data());
    // libsodium also writes out the full secret key, which is not needed here, so this second copy
    // is wiped at once.
    sodium_memzero(derived.data(), derived.size());
    return sodium_memcmp(public_key.data(), key.key.data() + crypto_sign_SEEDBYTES,
                         public_key.size()) == 0;
}

// XORs the protected part with scrypt's output for `password`; false when scrypt cannot run.
bool ApplyPassword(SecretKeyFields& fields, std::string_view password) {
    std::array<unsigned char, kProtectedBytes> stream{};
    // The limits come from the fields, so a file is decrypted with the cost it was written with.
    // On failure the protected part is left unchanged.
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(),
                                           password.size(), fields.salt.data(), fields.operations,
                                           fields.memory_bytes) != 0) {
        return false;
    }
    // XOR undoes itself, so the same call encrypts and decrypts: 0x5A with stream byte 0x3C gives
    // 0x66, and 0x66 with 0x3C gives 0x5A again.
    for (std::size_t at = 0; at < kProtectedBytes; ++at)
        fields.protected_part[at] ^= stream[at];
    sodium_memzero(stream.data(), stream.size());
    return true;
}

std::optional<SecretKeyFields> DecodeFields(std::string_view text) {
    text = WithoutLineEnd(text);
    if (!text.starts_with(kUntrustedCommentPrefix)) return std::nullopt;
    const std::size_t line_end = text.find('\n');
    // A comment line with nothing after it is malformed.
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::optional<std::vector<unsigned char>> bytes =
        DecodeBase64(WithoutLineEnd(text.substr(line_end + 1)), kFieldBytes);
    // The reads below take kFieldBytes in all and do not look for the end, so they rely on the
    // decoder having been asked for exactly that size.
    if (!bytes) return std::nullopt;

    SecretKeyFields fields;
    auto at = bytes->begin();
    const auto take = [&at](std::span<unsigned char> into) {
        std::copy_n(at, into.size(), into.begin());
        at += static_cast<std::ptrdiff_t>(into.size());
    };
    const auto take_number = [&at] {
        std::uint64_t value = 0;
        // Widened to 64 bits before the shift, since shifting an int by 32 or more is undefined.
        for (int byte = 0; byte < 8; ++byte)
            value |= static_cast<std::uint64_t>(*at++) << (8 * byte);
        return value;
    };
    // The order of these calls is the file's layout and must stay the same as the order of writing
    // in SecretKeyFileText.
    take(fields.algorithm);
    take(fields.derivation);
    take(fields.checksum_algorithm);
    take(fields.salt);
    fields.operations = take_number();
    fields.memory_bytes = take_number();
    take(fields.protected_part);
    return fields;
}

}  // namespace

std::string_view ToText(SecretKeyOutcome outcome) {
    switch (outcome) {
        case SecretKeyOutcome::kRead:
            return "the secret key was read";
        case SecretKeyOutcome::kMalformed:
            return "the file is not a minisign secret key";
        case SecretKeyOutcome::kUnsupported:
            return "the secret key uses an algorithm this tool does not know";
        case SecretKeyOutcome::kTooCostly:
            // Ties the figures spelled out in the message to the constants: changing the cost
            // stops the build until the text is changed too.
            static_assert(kMinisignKdfCost.operations == 33554432 &&
                          kMinisignKdfCost.memory_bytes == 1073741824);
            return "the key file asks for more scrypt work than minisign ever uses (at most "
                   "opslimit 33554432 and memlimit 1073741824); it is damaged";
        case SecretKeyOutcome::kWrongPassword:
            return "the password is wrong or the key file is damaged";
        case SecretKeyOutcome::kDamaged:
            return "the key file is damaged: its checksum or public key does not match its "
                   "secret key";
        case SecretKeyOutcome::kDerivationFailed:
            return "the key could not be derived from the password (not enough memory?)";
    }
    return "unknown secret key outcome";
}

std::string SecretKeyFileText(const MinisignSecretKey& key,
                              const std::optional<std::string>& password, KdfCost cost) {
    RequireSodium();
    SecretKeyFields fields;
    std::copy(kKeyAlgorithm.begin(), kKeyAlgorithm.end(), fields.algorithm.begin());
    std::copy(kBlake2.begin(), kBlake2.end(), fields.checksum_algorithm.begin());
    // Computed on the plain key and stored inside the protected part, so after decryption it shows
    // whether the password was right.
    const std::array<unsigned char, kChecksumBytes> checksum = Checksum(key);
    auto part = std::copy(key.key_id.begin(), key.key_id.end(), fields.protected_part.begin());
    part = std::copy(key.key.begin(), key.key.end(), part);
    std::copy(checksum.begin(), checksum.end(), part);
    // Without a password the derivation tag keeps its two zero bytes, which is the value
    // kNoDerivation matches.
    if (password) {
        std::copy(kScrypt.begin(), kScrypt.end(), fields.derivation.begin());
        // A fresh salt for each file makes scrypt's output differ even when the same key is
        // written again with the same password.
        randombytes_buf(fields.salt.data(), fields.salt.size());
        fields.operations = cost.operations;
        fields.memory_bytes = cost.memory_bytes;
        if (!ApplyPassword(fields, *password)) {
            throw std::runtime_error("scrypt cannot derive a key (not enough memory?)");
        }
    }

    std::vector<unsigned char> bytes;
    PutBytes(bytes, fields.algorithm);
    PutBytes(bytes, fields.derivation);
    PutBytes(bytes, fields.checksum_algorithm);
    PutBytes(bytes, fields.salt);
    PutLittleEndian(bytes, fields.operations);
    PutLittleEndian(bytes, fields.memory_bytes);
    PutBytes(bytes, fields.protected_part);
    const std::string comment =
        password ? "minisign encrypted secret key" : "minisign unencrypted secret key";
    std::string text =
        std::string(kUntrustedCommentPrefix) + comment + "\n" + EncodeBase64(bytes) + "\n";
    // These bytes hold the secret key in the clear when there is no password, and freeing the
    // vector would not erase them.
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

bool SecretKeyFileIsEncrypted(std::string_view text) {
    const std::optional<SecretKeyFields> fields = DecodeFields(text);
    // Any derivation other than none counts as encrypted, even one ReadSecretKeyFile would call
    // unsupported. Malformed text gives false.
    return fields && !Equals(fields->derivation, kNoDerivation);
}

SecretKeyRead ReadSecretKeyFile(std::string_view text, std::string_view password) {
    RequireSodium();
    std::optional<SecretKeyFields> fields = DecodeFields(text);
    if (!fields) return {SecretKeyOutcome::kMalformed, {}};
    const bool encrypted = Equals(fields->derivation, kScrypt);
    if (!Equals(fields->algorithm, kKeyAlgorithm) || !Equals(fields->checksum_algorithm, kBlake2) ||
        (!encrypted && !Equals(fields->derivation, kNoDerivation))) {
        return {SecretKeyOutcome::kUnsupported, {}};
    }
    // Checked before scrypt runs: a damaged limit could keep it busy for days.
    if (encrypted && !CostsAtMostMinisigns(*fields)) return {SecretKeyOutcome::kTooCostly, {}};
    // For an unencrypted key the password is ignored and the protected part is used as it stands.
    if (encrypted && !ApplyPassword(*fields, password)) {
        return {SecretKeyOutcome::kDerivationFailed, {}};
    }

    SecretKeyRead read{SecretKeyOutcome::kRead, {}};
    auto at = fields->protected_part.begin();
    std::copy_n(at, kKeyIdBytes, read.key.key_id.begin());
    std::copy_n(at + kKeyIdBytes, kSecretKeyBytes, read.key.key.begin());
    // A view into the protected part, not a copy, so that part must not be wiped until the
    // comparison is done.
    const std::span<const unsigned char> stored_checksum(at + kKeyIdBytes + kSecretKeyBytes,
                                                         kChecksumBytes);
    const std::array<unsigned char, kChecksumBytes> checksum = Checksum(read.key);
    // minisign leaves the checksum of an unencrypted key all zero: the public half is all that
    // guards such a key.
    const bool unchecked = !encrypted && IsAllZero(stored_checksum);
    const bool matches =
        unchecked || sodium_memcmp(checksum.data(), stored_checksum.data(), kChecksumBytes) == 0;
    sodium_memzero(fields->protected_part.data(), fields->protected_part.size());
    if (!matches) {
        sodium_memzero(read.key.key.data(), read.key.key.size());
        // A wrong password and damaged bytes both show up as a checksum that does not match, so
        // for an encrypted key they share one outcome. Without a password only damage is left.
        return {encrypted ? SecretKeyOutcome::kWrongPassword : SecretKeyOutcome::kDamaged, {}};
    }
    // Runs even when the checksum matched, as that only shows the bytes are those that were
    // written, not that the two halves belong together.
    if (!PublicHalfMatchesSeed(read.key)) {
        sodium_memzero(read.key.key.data(), read.key.key.size());
        return {SecretKeyOutcome::kDamaged, {}};
    }
    return read;
}

}  // namespace vellumark::update
