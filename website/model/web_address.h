// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumark::website {

// An http or https address as a browser reads it: the scheme and host in lower case, the
// port only when it is not the scheme's default, and the path as written ("/" when none was).
struct WebAddress {
    std::string scheme;  // "http" or "https"
    std::string host;    // "example.org", "[::1]"
    std::string port;    // "" for the default port
    std::string path;    // starts with "/"
    bool had_path = false;

    // "https://example.org:8443": what comes before the path.
    std::string Origin() const;
    bool SameServer(const WebAddress& other) const {
        return host == other.host && port == other.port;
    }
};

// Whether `text` starts with a scheme ("https:", "javascript:"): the mark of a whole address.
bool HasScheme(std::string_view text);

// Reads "http[s]://host[:port][/path]"; nothing, with `problem` saying why, for an address
// with another scheme, user name, bad port, query or fragment. With `default_scheme`, an
// address that starts with "//" takes that scheme, as a browser does on a page of it.
std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string& problem,
                                          std::string_view default_scheme = {});

// The bytes of a URL path as a browser sends them: existing "%XX" kept, and what the URL
// standard's path percent-encode set holds (controls, space, '"', '#', '<', '>', '?', '^',
// '`', '{', '}', and every byte from 0x7F up) encoded as "%XX".
std::string BrowserPathEncode(std::string_view path);

}  // namespace vellumark::website
