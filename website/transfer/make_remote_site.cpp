// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/remote_site.h"
#include "website/transfer/sftp_site.h"

namespace vellumark::website {

std::unique_ptr<RemoteSite> MakeRemoteSite(const SiteAddress& address, const SiteLogin& login,
                                           const SiteTrust& trust, const TransferLimits& limits,
                                           const std::atomic<bool>& cancel) {
    switch (address.protocol) {
        case SiteProtocol::kSftp:
            return std::make_unique<SftpSite>(address, login, trust, limits, cancel);
        // FTPS and WebDAV come with their own connection classes, on the same CurlHandle.
        case SiteProtocol::kFtps:
        case SiteProtocol::kPlainFtp:
        case SiteProtocol::kWebDav:
        case SiteProtocol::kPlainWebDav:
            return nullptr;
    }
    return nullptr;
}

}  // namespace vellumark::website
