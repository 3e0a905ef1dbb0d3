// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "website/transfer/site_result.h"

namespace vellumark::website {

// Whether a path relative to the site's root can be sent safely: not empty (unless
// `root_allowed`, where "" is the root itself), not absolute, no empty, "." or ".." part, and no
// control byte (0x00-0x1F, 0x7F), which an FTP server would read as the end of a command and a
// web server as the end of a header. kBadName naming the path otherwise.
SiteResult CheckRemotePath(std::string_view path, bool root_allowed = false);

// The server's own path of `path` under `root` ("/var/www" and "a/b.jpg" give
// "/var/www/a/b.jpg"; "" and "" give "/").
std::string PathUnderRoot(std::string_view root, std::string_view path);

}  // namespace vellumark::website
