// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Signed installers. An installer carries its minisign signature appended: the installer's
// bytes, then the text of a minisign signature file (Ed25519 over the BLAKE2b-512 hash of those
// bytes, a trusted comment and a global signature over signature and comment), then that text's
// length as 4 bytes big-endian, then the line "~Minisign signature appended~" and LF. The
// trusted comment names the file and its build, exactly "file:VellumarkSctiptCreatorInstall.exe
// build:N" with N in plain decimal digits. Standard C++ and libsodium only: no Qt.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/protocol/update_protocol.h"

namespace vellumark::update {

enum class SignatureCheck {
    kValid,
    kNoTrustedKeys,    // this build trusts no publisher key: nothing may be launched
    kNotARegularFile,  // missing, a folder, a device or a symbolic link
    kCannotRead,
    kNoSignature,            // no trailer at the end of the file
    kMalformedSignature,     // a trailer, but not a well-formed minisign signature
    kUnknownKey,             // signed with a key this build does not trust
    kBadSignature,           // the installer's bytes do not match the signature
    kBadTrustedComment,      // the global signature does not cover the trusted comment
    kUnknownTrustedComment,  // signed, but the trusted comment is not "file:... build:N"
    kWrongFileName,          // the trusted comment names another file
    kNotNewer,               // the signed build is not newer than the running one
};

// Why a check failed, in plain words ("the installer is not signed"): the update dialog's refusal
// line and the publisher's tools both say it.
std::string_view ToText(SignatureCheck check);

// The trusted comment that a signature of the installer for `build` carries.
std::string InstallerTrustedComment(std::int32_t build);

// Checks the installer at `path` against the trusted publisher keys (minisign public keys as
// their base64 text, "RWQ..."; a text that is no such key trusts nothing), requiring a build
// newer than `current_build`. kValid only when every check passed.
SignatureCheck VerifyInstaller(const std::string& path,
                               std::span<const std::string> trusted_public_keys,
                               std::int32_t current_build);

// The same check of the installer already open as `fd`: the bytes checked are the bytes that
// descriptor reads, whatever becomes of the path it was opened by. Reads at its own offsets;
// `fd` stays the caller's.
SignatureCheck VerifyInstallerDescriptor(int fd, std::span<const std::string> trusted_public_keys,
                                         std::int32_t current_build);

// The trusted publisher keys of this build (the VELLUMARK_TRUSTED_KEYS build setting: base64
// public keys separated by blanks, commas or semicolons); empty when none are set.
std::vector<std::string> BuiltInTrustedKeys();

// The keys of a list written as that build setting is.
std::vector<std::string> SplitTrustedKeys(std::string_view list);

}  // namespace vellumark::update
