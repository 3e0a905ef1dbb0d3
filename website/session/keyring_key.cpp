// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/keyring_key.h"

#include <cstddef>
#include <string_view>

namespace vellumark::website {

// Builds the keyring key from the site's protocol name, host, port and user.
secrets::SiteKey KeyringKeyOf(const SiteAddress& site) {
    // In SiteProtocol's order.
    static constexpr std::string_view kProtocols[] = {"sftp", "ftps", "ftp", "webdav",
                                                      "webdav-http"};
    // The enum's value is the index, so a new protocol needs its name at the same position.
    return secrets::SiteKey{std::string(kProtocols[static_cast<std::size_t>(site.protocol)]),
                            site.host, site.port, site.user};
}

}  // namespace vellumark::website
