// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ftps_publish_command.h"

namespace vellumark::testing_support {

// Builds an argument list that starts the tool through env, so its settings apply to that process
// and not to the test's own. The list runs in a fixed order: home and cache folders under `local`,
// the caller's settings, the tool with its gallery options, then the caller's options.
std::vector<std::string> FtpsPublishCommand(const std::string& tool, const ProftpdServer& server,
                                            const TempFolder& local,
                                            const std::vector<std::string>& environment,
                                            const std::vector<std::string>& options) {
    std::vector<std::string> command = {
        "/usr/bin/env",
        "HOME=" + local.Child("home"),
        "XDG_CONFIG_HOME=" + local.Child("home/config"),
        "XDG_CACHE_HOME=" + local.Child("home/cache"),
    };
    // env takes leading NAME=value words as settings and the first other word as the program, so
    // these must come before the tool. A name repeated here overrides the value set above.
    command.insert(command.end(), environment.begin(), environment.end());
    const std::vector<std::string> gallery = {
        tool,
        "--site",
        "ftp://" + std::string(SiteServerRig::kUser) +
            "@127.0.0.1:" + std::to_string(server.port()) + server.site_root(),
        "--pin",
        server.public_key_pin(),
        "--web-address",
        "https://example.org",
        "--no-check",
        "--pictures",
        local.Child("full"),
        "--thumbs",
        local.Child("thumbs"),
        "--picture-alias",
        "/g/full/",
        "--thumb-alias",
        "/g/thumbs/",
    };
    command.insert(command.end(), gallery.begin(), gallery.end());
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

}  // namespace vellumark::testing_support
