// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/web_address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace vellumark::website {
namespace {

// Changes only A to Z, whatever the locale; bytes of non-ASCII text pass through as they are, so
// IsHostCharacter can still refuse them.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
    return lowered;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Expects text that Lowered has already been through: an upper-case letter is refused here.
bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' || c == '.';
}

bool IsIpv6Address(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Splits "host[:port]" into a lower-case host and a port without the scheme's default.
bool ReadAuthority(std::string_view authority, std::string_view scheme, WebAddress& address,
                   std::string& problem) {
    // Checked before the split at the colon, or "user:word@host" would be cut into host "user" and
    // port "word@host".
    if (authority.find('@') != std::string_view::npos) {
        problem = "holds a user name";
        return false;
    }
    std::string_view host = authority;
    std::string_view port;
    const std::size_t bracket = authority.find(']');
    // Starting at the "]" skips the colons inside an IPv6 address: in "[::1]:8443" the bracket is
    // at 4 and the colon found at 5, giving host "[::1]" and port "8443".
    const std::size_t colon = authority.find(':', bracket == std::string_view::npos ? 0 : bracket);
    if (colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // SameServer compares hosts byte by byte, so "Example.org" and "example.org" must be stored
    // alike.
    address.host = Lowered(host);
    if (address.host.starts_with('[')) {
        // Brackets hold an IPv6 address and nothing else: anything else would only show up as
        // a check address per published file that no server can answer.
        const bool ipv6 = address.host.size() > 2 && address.host.back() == ']' &&
                          IsIpv6Address(address.host.substr(1, address.host.size() - 2));
        if (!ipv6) {
            problem = "has a host in brackets that is not an IPv6 address";
            return false;
        }
    } else if (address.host.empty() ||
               !std::all_of(address.host.begin(), address.host.end(), IsHostCharacter)) {
        problem = "has no host, or one that is not written in ASCII (use its xn-- form)";
        return false;
    }
    // "example.org:" and "example.org" both leave the port empty; only the colon found tells them
    // apart.
    if (port.empty() && colon != std::string_view::npos) {
        problem = "has an empty port";
        return false;
    }
    // The length and digit tests come first because std::stoi throws on text without a number or
    // out of range; what reaches it is at most 99999.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit) ||
        (!port.empty() && std::stoi(std::string(port)) > 65535)) {
        problem = "has a port that is not a number up to 65535";
        return false;
    }
    // Leading zeros go so that "0443" matches the default "443" below. With no port the search
    // gives npos, which std::min brings down to the size, 0.
    port.remove_prefix(std::min(port.find_first_not_of('0'), port.size()));
    const std::string_view default_port = scheme == "https" ? "443" : "80";
    if (port != default_port) address.port = std::string(port);
    return true;
}

// "%" is not in the list, which is what keeps escapes already in a path from being encoded twice.
bool IsPathEncoded(unsigned char byte) {
    switch (byte) {
        case ' ':
        case '"':
        case '#':
        case '<':
        case '>':
        case '?':
        case '^':
        case '`':
        case '{':
        case '}':
            return true;
        default:
            return byte < 0x20 || byte >= 0x7F;
    }
}

}  // namespace

std::string WebAddress::Origin() const {
    std::string origin = scheme + "://" + host;
    if (!port.empty()) origin.append(":").append(port);
    return origin;
}

// Looks only at the text before the first colon. "/a:b" has no scheme, as it starts with no
// letter, but "example.org:80/x" counts as having one, and ParseWebAddress then refuses it.
bool HasScheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text.front())) return false;
    return std::all_of(
        text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
        [&](char c) { return letter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; });
}

std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string& problem,
                                          std::string_view default_scheme) {
    WebAddress address;
    // Without a default scheme, "//host/x" takes the other branch and is refused, having no "://".
    if (text.starts_with("//") && !default_scheme.empty()) {
        address.scheme = std::string(default_scheme);
        text.remove_prefix(2);
    } else {
        const std::size_t separator = text.find("://");
        address.scheme = Lowered(text.substr(0, separator));
        if (separator == std::string_view::npos ||
            (address.scheme != "http" && address.scheme != "https")) {
            problem = "is not an http:// or https:// address";
            return std::nullopt;
        }
        text.remove_prefix(separator + 3);
    }
    if (text.find_first_of("?#") != std::string_view::npos) {
        problem = "holds a query or fragment (\"?\" or \"#\")";
        return std::nullopt;
    }
    const std::size_t slash = text.find('/');
    if (!ReadAuthority(text.substr(0, slash), address.scheme, address, problem))
        return std::nullopt;
    address.had_path = slash != std::string_view::npos;
    address.path = address.had_path ? std::string(text.substr(slash)) : "/";
    return address;
}

// Encoding a result again changes nothing: "/a b%20c" becomes "/a%20b%20c" and then stays so.
std::string BrowserPathEncode(std::string_view path) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        // The shift and the comparisons need an unsigned value: where char is signed, bytes from
        // 0x80 up would be negative.
        const auto byte = static_cast<unsigned char>(c);
        if (!IsPathEncoded(byte)) {
            encoded.push_back(c);
            continue;
        }
        encoded.push_back('%');
        // One digit for each half of the byte: 0xC3 gives 12 and 3, so "%C3".
        encoded.push_back(kHexDigits[byte >> 4]);
        encoded.push_back(kHexDigits[byte & 0x0F]);
    }
    return encoded;
}

}  // namespace vellumark::website
