// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "website/transfer/remote_site.h"

namespace vellumark::website {

// What a WebDAV PROPFIND of a folder answered.
struct MultistatusListing {
    std::optional<RemoteEntry> folder_itself;  // the folder's own entry (an empty name)
    std::vector<RemoteEntry> entries;          // its direct children
};

// Reads a 207 Multi-Status body (RFC 4918) listing the folder whose decoded server path is
// `folder_path` ("/site/pics"). Names are the decoded last parts of each href, bytes as they
// are. nullopt when the body is not well-formed XML, declares a DTD (so no entity, internal or
// external, is ever expanded), nests deeper than any real answer, or holds an href that cannot
// be decoded.
std::optional<MultistatusListing> ParseMultistatus(std::string_view xml,
                                                   std::string_view folder_path);

}  // namespace vellumark::website
