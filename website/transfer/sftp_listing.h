// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>
#include <vector>

#include "website/transfer/remote_site.h"

namespace vellumark::website {

// The entries of the folder listing libcurl writes for an SFTP folder: the server's "ls -l"
// line per entry ("drwxr-xr-x    2 alice staff     4096 Mar  1 12:00 name"; OpenSSH's and
// most servers' wording), with " -> target" after a link. Eight fields come before the name
// and one space after them, so a name keeps its own spaces. "." and ".." are left out.
std::vector<RemoteEntry> ParseSftpListing(std::string_view listing);

}  // namespace vellumark::website
