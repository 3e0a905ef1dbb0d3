// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a downloaded installer against the publisher's key, fed what a hostile server
// could send: arbitrary bytes as the whole file, or an installer signed with the fuzzer's own
// trusted key and then edited here and there. Besides not crashing: an edited file passes only
// when what the signature covers is still exactly what was signed (the bytes, the signature,
// the trusted comment and the global signature; the untrusted comment and the encoding may
// differ), arbitrary bytes never pass, and an unedited file signed for a newer build always does.

#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "publisher/installer_signing.h"
#include "update/signature/installer_signature.h"
#include "update/signature/minisign_signature.h"
#include "update/signature/signature_trailer.h"

namespace {

using vellumark::update::MinisignSecretKey;
using vellumark::update::SignatureCheck;

constexpr std::int32_t kRunningBuild = 2;
constexpr std::size_t kMostEdits = 4;

void Check(bool condition) {
    if (!condition) std::abort();
}

// One key pair for every run, made from a fixed seed, so that an input found once fails again.
struct FuzzKey {
    MinisignSecretKey secret;
    std::vector<std::string> trusted;

    FuzzKey() {
        Check(sodium_init() >= 0);
        unsigned char seed[crypto_sign_SEEDBYTES] = {'v', 'e', 'l', 'l', 'u', 'm', 'a', 'r', 'k'};
        vellumark::update::MinisignPublicKey public_key;
        public_key.key_id = {1, 2, 3, 4, 5, 6, 7, 8};
        secret.key_id = public_key.key_id;
        crypto_sign_seed_keypair(public_key.key.data(), secret.key.data(), seed);
        trusted = {vellumark::update::PublicKeyBase64(public_key)};
    }
};

const FuzzKey& Key() {
    static const FuzzKey key;
    return key;
}

SignatureCheck Verify(const std::string& file) {
    const int fd = memfd_create("installer", MFD_CLOEXEC);
    Check(fd >= 0);
    Check(write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
    const SignatureCheck check =
        vellumark::update::VerifyInstallerDescriptor(fd, Key().trusted, kRunningBuild);
    close(fd);
    return check;
}

// What a valid signature vouches for, all of it.
bool SameSigned(const vellumark::update::MinisignSignature& a,
                const vellumark::update::MinisignSignature& b) {
    return a.key_id == b.key_id && a.signature == b.signature &&
           a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        Check(Verify(input.ConsumeRemainingBytesAsString()) != SignatureCheck::kValid);
        return 0;
    }
    const auto build = input.ConsumeIntegralInRange<std::int32_t>(0, 4);
    const bool installer_comment = input.ConsumeBool();
    const std::string comment = installer_comment
                                    ? vellumark::update::InstallerTrustedComment(build)
                                    : input.ConsumeRandomLengthString(96);
    if (comment.find_first_of("\r\n") != std::string::npos) return 0;
    const std::string installer = input.ConsumeRandomLengthString(512);
    const std::string signature_text =
        vellumark::update::SignatureTextForBytes(Key().secret, installer, comment);
    const std::string signed_file = installer + vellumark::update::MakeTrailer(signature_text);
    std::string file = signed_file;
    for (std::size_t edit = 0; edit < kMostEdits && input.remaining_bytes() > 0; ++edit) {
        const auto at = input.ConsumeIntegralInRange<std::size_t>(0, file.size() - 1);
        file[at] = input.ConsumeIntegral<char>();
    }

    const SignatureCheck check = Verify(file);
    if (file == signed_file && installer_comment && build > kRunningBuild)
        Check(check == SignatureCheck::kValid);
    if (check == SignatureCheck::kValid) {
        const vellumark::update::Trailer trailer =
            vellumark::update::FindTrailer(file, static_cast<std::int64_t>(file.size()));
        Check(trailer.status == vellumark::update::TrailerStatus::kFound &&
              std::cmp_equal(trailer.signed_length, installer.size()) &&
              file.starts_with(installer));
        const auto signature = vellumark::update::ParseSignatureText(trailer.signature_text);
        Check(signature &&
              SameSigned(*signature, *vellumark::update::ParseSignatureText(signature_text)));
    }
    return 0;
}
