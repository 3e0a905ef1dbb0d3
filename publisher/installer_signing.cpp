// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/installer_signing.h"

#include <sodium.h>

#include <algorithm>
#include <optional>

#include "update/signature/installer_file.h"
#include "update/signature/installer_signature.h"
#include "update/signature/minisign_signature.h"
#include "update/signature/signature_trailer.h"
#include "update/signature/sodium_ready.h"

namespace vellumark::update {
namespace {

// Makes signatures in minisign's text form and attaches them to installers. SignInstallerFile
// opens the file, turns away one that already has a trailer, hashes the rest, has
// SignatureTextForHash build the text, checks that text and only then appends it.
// SignatureTextForBytes hashes data in memory and joins the same path at SignatureTextForHash.
// Each text carries two signatures by the same key: one over the hash, and a global one that
// depends on the first.
void Sign(const MinisignSecretKey& key, std::span<const unsigned char> message,
          std::span<unsigned char, kSignatureBytes> signature) {
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.key.data());
}

// True when both signatures in `text` hold for `hash` under the public half of `key`: checked
// on the text as written, so that neither a damaged key nor a fault in writing it goes out.
bool SignatureTextVerifies(std::string_view text, std::span<const unsigned char, kHashBytes> hash,
                           const MinisignSecretKey& key) {
    const std::optional<MinisignSignature> signature = ParseSignatureText(text);
    // The key id is compared as well, because a verifier uses it to pick the public key; two good
    // signatures under another id would not be enough.
    if (!signature || signature->key_id != key.key_id) return false;
    // libsodium stores an Ed25519 secret key as the seed followed by the public key, so the public
    // half begins right after the seed.
    const unsigned char* public_half = key.key.data() + crypto_sign_SEEDBYTES;
    const std::string global = GlobalSignedBytes(*signature);
    return crypto_sign_verify_detached(signature->signature.data(), hash.data(), hash.size(),
                                       public_half) == 0 &&
           crypto_sign_verify_detached(signature->global_signature.data(),
                                       reinterpret_cast<const unsigned char*>(global.data()),
                                       global.size(), public_half) == 0;
}

}  // namespace

std::string_view ToText(SignOutcome outcome) {
    switch (outcome) {
        case SignOutcome::kSigned:
            return "signed";
        case SignOutcome::kNotARegularFile:
            return "the installer is missing or is not a regular file";
        case SignOutcome::kCannotOpen:
            return "the installer cannot be opened for reading and writing";
        case SignOutcome::kAlreadySigned:
            return "the installer already carries a signature";
        case SignOutcome::kCannotRead:
            return "the installer cannot be read";
        case SignOutcome::kCannotWrite:
            return "the signature could not be written to the installer";
        case SignOutcome::kDoesNotVerify:
            return "the signature made does not verify with the key's own public key: the "
                   "secret key is damaged; nothing was written";
    }
    // Reached only by a value that is none of the enumerators, since every case above returns.
    return "unknown signing outcome";
}

KeyPair GenerateKeyPair() {
    RequireSodium();
    KeyPair pair;
    crypto_sign_keypair(pair.public_key.key.data(), pair.secret_key.key.data());
    // The id is drawn at random and not derived from the key. Both halves must carry the same one,
    // so it is copied to the secret key below.
    randombytes_buf(pair.public_key.key_id.data(), pair.public_key.key_id.size());
    pair.secret_key.key_id = pair.public_key.key_id;
    return pair;
}

std::string SignatureTextForHash(const MinisignSecretKey& key,
                                 std::span<const unsigned char, kHashBytes> hash,
                                 std::string_view trusted_comment) {
    RequireSodium();
    MinisignSignature signature;
    signature.untrusted_comment = "signature from secret key " + KeyIdText(key.key_id);
    signature.key_id = key.key_id;
    Sign(key, hash, signature.signature);
    signature.trusted_comment = trusted_comment;
    // Built only once the first signature and the trusted comment are in place: minisign's global
    // signature covers both, so filling in either one later would leave it not matching the text.
    const std::string global = GlobalSignedBytes(signature);
    Sign(key,
         std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(global.data()),
                                        global.size()),
         signature.global_signature);
    return FormatSignatureText(signature);
}

std::string SignatureTextForBytes(const MinisignSecretKey& key, std::string_view data,
                                  std::string_view trusted_comment) {
    RequireSodium();
    std::array<unsigned char, kHashBytes> hash{};
    // The null key of length 0 selects plain, unkeyed BLAKE2b, which anyone holding just the
    // public key can compute again.
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    return SignatureTextForHash(key, hash, trusted_comment);
}

SignOutcome SignInstallerFile(const std::string& path, const MinisignSecretKey& key,
                              std::int32_t build) {
    const OpenedInstaller opened = InstallerFile::Open(path, InstallerFile::Access::kReadAndAppend);
    if (opened.status == OpenStatus::kNotARegularFile) return SignOutcome::kNotARegularFile;
    // Every other failure to open is reported as one outcome. Past this line the file is present
    // and can be dereferenced.
    if (opened.status != OpenStatus::kOpened) return SignOutcome::kCannotOpen;
    InstallerFile& file = *opened.file;

    const std::optional<std::string> tail = file.ReadTail();
    if (!tail) return SignOutcome::kCannotRead;
    // A second trailer would sign the first one as part of the installer.
    if (FindTrailer(*tail, file.Length()).status != TrailerStatus::kAbsent) {
        // Any status but kAbsent ends here, not just that of a well-formed trailer.
        return SignOutcome::kAlreadySigned;
    }
    // Taken over the full length before the trailer is added, so whoever checks the file later
    // must hash only the bytes in front of the trailer.
    const std::optional<std::array<unsigned char, kHashBytes>> hash =
        file.HashPrefix(file.Length());
    if (!hash) return SignOutcome::kCannotRead;
    const std::string text = SignatureTextForHash(key, *hash, InstallerTrustedComment(build));
    // Has to come before Append: a text that fails here leaves the installer as it was.
    if (!SignatureTextVerifies(text, *hash, key)) return SignOutcome::kDoesNotVerify;
    // The one write in this function; every return above leaves the file's contents alone.
    return file.Append(MakeTrailer(text)) ? SignOutcome::kSigned : SignOutcome::kCannotWrite;
}

}  // namespace vellumark::update
