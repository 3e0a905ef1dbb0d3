// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What an update server serves, read once from a release folder:
//   build.txt                          the newest build number, in decimal (required)
//   message.txt                        a message for every user (optional; none when missing)
//   VellumarkSctiptCreatorInstall.exe  the installer, signed (optional; "ERR" when missing)

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publisher/update_server_payload.h"

namespace vellumark::update {

inline constexpr const char* kBuildFileName = "build.txt";
inline constexpr const char* kMessageFileName = "message.txt";

struct UpdateRelease {
    std::int32_t build = 0;
    // The message's lines as they go on the wire: none empty, since an empty line ends it.
    std::vector<std::string> message_lines;
    // The installer's bytes, signature trailer included; null when the folder holds none.
    std::shared_ptr<const PayloadFile> installer;
};

struct ReleaseRules {
    bool allow_unsigned = false;
    // When set, the installer must pass the program's own check against this key.
    std::optional<std::string> public_key;
};

struct LoadedRelease {
    std::optional<UpdateRelease> release;
    std::string error;  // why the folder cannot be served, when release is empty
};

// Reads and checks the release in `folder` under `rules`.
LoadedRelease LoadRelease(const std::string& folder, const ReleaseRules& rules);

}  // namespace vellumark::update
