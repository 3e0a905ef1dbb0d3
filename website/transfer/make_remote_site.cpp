// SPDX-License-Identifier: GPL-3.0-or-later
#include <memory>

#include "website/transfer/ftps_site.h"
#include "website/transfer/remote_site.h"
#include "website/transfer/sftp_site.h"
#include "website/transfer/webdav_site.h"

namespace vellumark::website {

// Chooses the connection class from the address's protocol and hands all five arguments on
// unchanged; a protocol and its plain variant share one class, which receives the whole address.
std::unique_ptr<RemoteSite> MakeRemoteSite(const SiteAddress& address, const SiteLogin& login,
                                           const SiteTrust& trust, const TransferLimits& limits,
                                           const std::atomic<bool>& cancel) {
    switch (address.protocol) {
        case SiteProtocol::kSftp:
            return std::make_unique<SftpSite>(address, login, trust, limits, cancel);
        case SiteProtocol::kFtps:
        case SiteProtocol::kPlainFtp:
            return std::make_unique<FtpsSite>(address, login, trust, limits, cancel);
        case SiteProtocol::kWebDav:
        case SiteProtocol::kPlainWebDav:
            return std::make_unique<WebDavSite>(address, login, trust, limits, cancel);
    }
    // Reached only when the protocol holds none of the values listed above, so the caller gets a
    // null pointer.
    return nullptr;
}

}  // namespace vellumark::website
