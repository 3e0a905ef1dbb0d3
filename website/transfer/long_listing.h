// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>
#include <vector>

#include "website/transfer/remote_site.h"

namespace vellumark::website {

// The entries of an "ls -l" folder listing: what libcurl writes for an SFTP folder, and what
// an FTP server answers to LIST when it has no MLSD. One line per entry
// ("drwxr-xr-x    2 alice staff     4096 Mar  1 12:00 name"; OpenSSH's, ProFTPD's and most
// servers' wording), with " -> target" after a link. Eight fields come before the name and one
// space after them, so a name keeps its own spaces; some FTP servers leave out the group, and
// a line whose fifth field is a month is read that way. "." and "..", the "total" line and
// lines of neither form are left out.
std::vector<RemoteEntry> ParseLongListing(std::string_view listing);

}  // namespace vellumark::website
