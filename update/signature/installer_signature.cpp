// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature/installer_signature.h"

#include <sodium.h>

#include <charconv>
#include <optional>

#include "update/signature/installer_file.h"
#include "update/signature/minisign_keys.h"
#include "update/signature/minisign_signature.h"
#include "update/signature/signature_trailer.h"
#include "update/signature/sodium_ready.h"

namespace vellumark::update {
namespace {

// Decides whether a downloaded installer may be started, from the signature trailer at its end.
// Both entry points open the file and hand it to VerifyOpened, which finds and parses the trailer,
// picks the trusted key with the signature's key id, and checks the signature over the file's hash
// and then the one that covers the trusted comment. Only after that are the file name and build in
// the comment compared with what is expected. The first check that fails gives the result.
constexpr std::string_view kFileField = "file:";
constexpr std::string_view kBuildField = " build:";

// The build that a trusted comment of the installer's form names; nothing when the comment is
// not of that form (any file name accepted here, so that another file is told apart).
struct CommentFields {
    // A view into the comment that was parsed, so that comment must outlive these fields.
    std::string_view file_name;
    std::int32_t build = 0;
};

// Takes apart what InstallerTrustedComment writes: "file:setup.exe build:120" gives the name
// "setup.exe" and the build 120.
std::optional<CommentFields> ReadTrustedComment(std::string_view comment) {
    if (!comment.starts_with(kFileField)) return std::nullopt;
    comment.remove_prefix(kFileField.size());
    // Searching from the end splits at the last " build:", so a file name may contain that text
    // itself.
    const std::size_t build_at = comment.rfind(kBuildField);
    if (build_at == std::string_view::npos) return std::nullopt;
    CommentFields fields;
    fields.file_name = comment.substr(0, build_at);
    const std::string_view digits = comment.substr(build_at + kBuildField.size());
    // Plain decimal only: from_chars would take a leading "-", which no build has.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), fields.build);
    // The number must fit 32 bits and reach the end of the comment: 2147483648 fails with a range
    // error, and "120b" fails because `end` stops at the b.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return fields;
}

// The fixed extent of `signature` makes its length part of the type, because libsodium takes no
// length for it.
bool Verifies(std::span<const unsigned char, kSignatureBytes> signature,
              std::span<const unsigned char> message, const MinisignPublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       key.key.data()) == 0;
}

std::span<const unsigned char> Bytes(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

// LaunchRefusedLine puts these texts after "Launch refused: ", so each must read as a reason
// there, without a capital or a full stop.
std::string_view ToText(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::kValid:
            return "the installer's signature is valid";
        case SignatureCheck::kNoTrustedKeys:
            return "this build of the program trusts no publisher key";
        case SignatureCheck::kNotARegularFile:
            return "the downloaded file is missing or is not a regular file";
        case SignatureCheck::kCannotRead:
            return "the downloaded file cannot be read";
        case SignatureCheck::kNoSignature:
            return "the installer is not signed";
        case SignatureCheck::kMalformedSignature:
            return "the installer's signature is damaged";
        case SignatureCheck::kUnknownKey:
            return "the installer is signed with a key this program does not trust";
        case SignatureCheck::kBadSignature:
            return "the installer does not match its signature";
        case SignatureCheck::kBadTrustedComment:
            return "the installer's signed comment was altered";
        case SignatureCheck::kUnknownTrustedComment:
            return "the signature does not say which installer and build it is for";
        case SignatureCheck::kWrongFileName:
            return "the signature is for another file";
        case SignatureCheck::kNotNewer:
            return "the signed installer is not newer than this program";
    }
    return "unknown signature check result";
}

// Must stay in step with ReadTrustedComment, which looks for the same two field texts; both use
// the constants above so that they cannot drift apart.
std::string InstallerTrustedComment(std::int32_t build) {
    return std::string(kFileField) + std::string(kInstallerName) + std::string(kBuildField) +
           std::to_string(build);
}

namespace {

// The order of the checks matters: nothing from the trusted comment is used until the signature
// covering it has been verified with a trusted key.
SignatureCheck VerifyOpened(const OpenedInstaller& opened,
                            std::span<const std::string> trusted_public_keys,
                            std::int32_t current_build) {
    RequireSodium();
    if (opened.status == OpenStatus::kNotARegularFile) return SignatureCheck::kNotARegularFile;
    if (opened.status != OpenStatus::kOpened) return SignatureCheck::kCannotRead;
    const InstallerFile& file = *opened.file;

    const std::optional<std::string> tail = file.ReadTail();
    if (!tail) return SignatureCheck::kCannotRead;
    // The trailer's position is worked out from the end of the file, so the full length goes along
    // with the tail.
    const Trailer trailer = FindTrailer(*tail, file.Length());
    if (trailer.status == TrailerStatus::kAbsent) return SignatureCheck::kNoSignature;
    if (trailer.status != TrailerStatus::kFound) return SignatureCheck::kMalformedSignature;
    const std::optional<MinisignSignature> signature = ParseSignatureText(trailer.signature_text);
    if (!signature) return SignatureCheck::kMalformedSignature;

    std::optional<MinisignPublicKey> signer;
    // The key id only selects a candidate; the signature checks below decide. Texts that do not
    // parse as keys are skipped, and when two keys share an id the later one is used.
    for (const std::string& text : trusted_public_keys) {
        const std::optional<MinisignPublicKey> key = ParsePublicKey(text);
        if (key && key->key_id == signature->key_id) signer = key;
    }
    if (!signer) return SignatureCheck::kUnknownKey;

    // Only the bytes before the trailer are hashed, since the signature cannot cover itself. The
    // signature is made over this hash, not over the file's bytes, so the file need not be held in
    // memory.
    const std::optional<std::array<unsigned char, kHashBytes>> hash =
        file.HashPrefix(trailer.signed_length);
    if (!hash) return SignatureCheck::kCannotRead;
    if (!Verifies(signature->signature, *hash, *signer)) return SignatureCheck::kBadSignature;
    // A separate signature covers the comment, so a change to the comment alone passes the check
    // above and is caught here.
    if (!Verifies(signature->global_signature, Bytes(GlobalSignedBytes(*signature)), *signer)) {
        return SignatureCheck::kBadTrustedComment;
    }

    const std::optional<CommentFields> fields = ReadTrustedComment(signature->trusted_comment);
    if (!fields) return SignatureCheck::kUnknownTrustedComment;
    if (fields->file_name != kInstallerName) return SignatureCheck::kWrongFileName;
    // An equal build is refused too: with current build 120, a signed 120 gives kNotNewer and 121
    // passes. Without this, an older installer with a genuine signature would be accepted.
    if (fields->build <= current_build) return SignatureCheck::kNotNewer;
    return SignatureCheck::kValid;
}

}  // namespace

SignatureCheck VerifyInstaller(const std::string& path,
                               std::span<const std::string> trusted_public_keys,
                               std::int32_t current_build) {
    // With no keys nothing could be verified, so this is reported before the file is touched,
    // whatever state the file is in.
    if (trusted_public_keys.empty()) return SignatureCheck::kNoTrustedKeys;
    return VerifyOpened(InstallerFile::Open(path, InstallerFile::Access::kRead),
                        trusted_public_keys, current_build);
}

// For a file the caller already holds open: the check follows the descriptor, so renaming or
// replacing the path does not change which file is checked. The caller still has to close `fd`.
SignatureCheck VerifyInstallerDescriptor(int fd, std::span<const std::string> trusted_public_keys,
                                         std::int32_t current_build) {
    if (trusted_public_keys.empty()) return SignatureCheck::kNoTrustedKeys;
    return VerifyOpened(InstallerFile::OpenDescriptor(fd), trusted_public_keys, current_build);
}

}  // namespace vellumark::update
