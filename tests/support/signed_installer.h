// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Signed test installers, for the tests of the installer check and of everything that downloads
// and starts an installer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "publisher/installer_signing.h"

namespace vellumark::update::testing_support {

// A publisher with a fresh key pair.
struct TestPublisher {
    KeyPair keys = GenerateKeyPair();

    // The public key as a trusted-keys list takes it ("RW...").
    std::string PublicKey() const;
    // A trusted-keys list holding this publisher's key alone.
    std::vector<std::string> TrustedKeys() const { return {PublicKey()}; }
};

// `contents` followed by the trailer that signs them as the installer of `build`.
std::string SignedInstallerBytes(std::string_view contents, const KeyPair& keys,
                                 std::int32_t build);

// `contents` followed by a trailer that signs them with `trusted_comment`, whatever it says.
std::string SignedBytesWithComment(std::string_view contents, const KeyPair& keys,
                                   std::string_view trusted_comment);

// Writes SignedInstallerBytes to `path`, replacing any file there, and makes it executable for
// its owner (a shell script that ends with "exit" runs as an installer). Returns `path`.
std::string WriteSignedInstaller(const std::string& path, std::string_view contents,
                                 const KeyPair& keys, std::int32_t build);

}  // namespace vellumark::update::testing_support
