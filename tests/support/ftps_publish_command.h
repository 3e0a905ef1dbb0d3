// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "tests/support/proftpd_server.h"
#include "tests/support/temp_folder.h"

namespace vellumark::testing_support {

// The command that runs vellumark-publish (`tool`) to publish the gallery in `local`'s "full"
// and "thumbs" folders to `server` over FTPS, trusting its certificate's pin, under the aliases
// /g/full/ and /g/thumbs/ and without the check of addresses. `local`'s "home" is the user's
// home (known hosts, caches); `environment` adds "NAME=value" settings, `options` more options.
std::vector<std::string> FtpsPublishCommand(const std::string& tool, const ProftpdServer& server,
                                            const TempFolder& local,
                                            const std::vector<std::string>& environment,
                                            const std::vector<std::string>& options);

}  // namespace vellumark::testing_support
