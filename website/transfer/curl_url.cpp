// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/curl_url.h"

namespace vellumark::website {
namespace {

// Builds URL text out of raw path bytes and turns escaped text back into bytes. SiteUrl joins the
// scheme, the authority from UrlAuthority and the path from PercentEncodePath; PercentDecode
// undoes that encoding, taking hex digits of either case through HexValue. No state is kept
// between calls.
bool IsUnreservedUrlByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PercentEncodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        if (IsUnreservedUrlByte(c) || c == '/') {
            encoded.push_back(c);
        } else {
            // Unsigned, because a negative char would index outside kHex: the byte 0xC3 becomes
            // "%C3".
            const auto byte = static_cast<unsigned char>(c);
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4U]);
            encoded.push_back(kHex[byte & 0x0FU]);
        }
    }
    return encoded;
}

std::string PercentDecode(std::string_view text, bool& ok) {
    ok = true;
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // An escape cut off by the end of the text, such as "%4", gets -1 for the missing digit
        // and fails like a wrong one.
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            ok = false;
            return {};
        }
        // "%2F" gives 2 * 16 + 15 = 47, a '/'.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::string UrlAuthority(const SiteAddress& address) {
    // A host name holds no colon, so one marks an IPv6 address: "::1" with port 22 becomes
    // "[::1]:22".
    const bool ipv6 = address.host.find(':') != std::string::npos;
    std::string authority = ipv6 ? "[" + address.host + "]" : address.host;
    if (address.port > 0) authority += ":" + std::to_string(address.port);
    return authority;
}

std::string SiteUrl(std::string_view scheme, const SiteAddress& address, std::string_view path) {
    return std::string(scheme) + "://" + UrlAuthority(address) + PercentEncodePath(path);
}

}  // namespace vellumark::website
