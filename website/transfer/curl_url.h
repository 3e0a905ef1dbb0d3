// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// URLs for libcurl built from path bytes, and read back: whatever bytes a name holds reach the
// server as they are, and nothing in a name is read as part of the URL's syntax.

#include <string>
#include <string_view>

#include "website/transfer/site_address.h"

namespace vellumark::website {

// Path bytes as a URL path: every byte but the unreserved ones and '/' as %XX, so that spaces,
// '%', '?', '#' and bytes that are not UTF-8 reach the server unchanged.
std::string PercentEncodePath(std::string_view path);

// The bytes of a %XX-encoded path; "" with `ok` false when an escape is broken.
std::string PercentDecode(std::string_view text, bool& ok);

// "host:port" for a URL, with an IPv6 address in brackets; "host" when the port is 0.
std::string UrlAuthority(const SiteAddress& address);

// "<scheme>://<authority><encoded path>".
std::string SiteUrl(std::string_view scheme, const SiteAddress& address, std::string_view path);

}  // namespace vellumark::website
