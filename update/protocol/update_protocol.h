// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixed values of the update protocol: what the client sends, what it accepts, and the
// limits it holds a server to.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellumark::update {

// TCP port of the update server.
inline constexpr std::uint16_t kUpdatePort = 4995;
// Longest pause of the server that a single wait for incoming bytes accepts.
inline constexpr std::chrono::milliseconds kDefaultReadTimeout{5000};

// Most bytes a reply line may hold before its LF, a CR before the LF included.
inline constexpr std::size_t kMaxReplyLineBytes = 16384;
// Most payload bytes moved from the connection to the destination at a time.
inline constexpr std::size_t kPayloadBlockBytes = 32768;
// Most bytes of message text kept from one message conversation; a server that sends more is
// treated like one that sends an over-long line, so that it cannot make the client's memory grow
// without bound.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1024} * 1024;

// Request lines, each sent followed by CR LF.
inline constexpr std::string_view kGreeting = "VellumarkUpdate";
inline constexpr std::string_view kMessageCommand = "GETMESSAGE";
inline constexpr std::string_view kBuildCommand = "GETBUILD";
inline constexpr std::string_view kFileCommand = "GETFILE";
// The installer's name as the server knows it (spelling included).
inline constexpr std::string_view kInstallerName = "VellumarkSctiptCreatorInstall.exe";

// First reply line of every conversation that the server serves.
inline constexpr std::string_view kPositiveReply = "YES";
// Size line of a file conversation for which the server has no file.
inline constexpr std::string_view kNoFileReply = "ERR";

}  // namespace vellumark::update
