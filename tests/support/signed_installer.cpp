// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/signed_installer.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "update/signature/installer_signature.h"
#include "update/signature/signature_trailer.h"

namespace vellumark::update::testing_support {

// Turns test contents into a signed installer by appending a trailer made from their signature
// text, leaving the contents themselves unchanged at the front. The functions nest, from writing a
// file, to signing for a build, to signing with a given comment, so all of them give the same byte
// layout.
std::string TestPublisher::PublicKey() const {
    return PublicKeyBase64(keys.public_key);
}

std::string SignedInstallerBytes(std::string_view contents, const KeyPair& keys,
                                 std::int32_t build) {
    return SignedBytesWithComment(contents, keys, InstallerTrustedComment(build));
}

std::string SignedBytesWithComment(std::string_view contents, const KeyPair& keys,
                                   std::string_view trusted_comment) {
    return std::string(contents) +
           MakeTrailer(SignatureTextForBytes(keys.secret_key, contents, trusted_comment));
}

std::string WriteSignedInstaller(const std::string& path, std::string_view contents,
                                 const KeyPair& keys, std::int32_t build) {
    const std::string bytes = SignedInstallerBytes(contents, keys, build);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // A failed open, write or flush on close all show in the stream's state here; the mode 0700 is
    // set only on a complete file.
    if (!file || ::chmod(path.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot write the signed installer " + path);
    }
    return path;
}

}  // namespace vellumark::update::testing_support
