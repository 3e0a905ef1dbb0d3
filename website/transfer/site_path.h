// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The paths the connections accept, checked once before anything is sent, whatever the
// protocol.

#include <string>
#include <string_view>

#include "website/transfer/site_result.h"

namespace vellumark::website {

// Ok when `path` is a path under the site's root that every protocol can carry unchanged:
// '/'-separated, not absolute, no empty, "." or ".." part, no control byte. "" (the root
// itself) only where `root_allowed`. Otherwise kBadName, naming the path printably.
SiteResult CheckSitePath(std::string_view path, bool root_allowed);

// The server's path of `path` under `root` (absolute, without a trailing '/'; "" for "/").
std::string JoinSitePath(std::string_view root, std::string_view path);

}  // namespace vellumark::website
