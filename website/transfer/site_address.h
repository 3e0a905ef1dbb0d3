// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumark::website {

enum class SiteProtocol {
    kSftp,         // sftp://
    kFtps,         // ftp:// with explicit TLS required (the default for ftp://)
    kPlainFtp,     // ftp:// without TLS: only with --insecure, the password goes in the clear
    kWebDav,       // https://
    kPlainWebDav,  // http://: only with --insecure
};

// Where the site is: "sftp://alice@example.org:22/var/www/html". The root is the remote folder
// that the web server serves, absolute, without a trailing '/'  ("" for "/").
struct SiteAddress {
    SiteProtocol protocol = SiteProtocol::kSftp;
    std::string user;
    std::string host;
    int port = 0;  // the protocol's default when the address names none
    std::string root;
};

// Reads a site address; nullopt with a message naming the fault when it is not one.
std::optional<SiteAddress> ParseSiteAddress(std::string_view text, bool insecure,
                                            std::string& problem);

}  // namespace vellumark::website
