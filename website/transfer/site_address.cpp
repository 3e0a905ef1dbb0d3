// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/site_address.h"

#include <cctype>
#include <charconv>
#include <cstddef>

namespace vellumark::website {
namespace {

struct SchemeRow {
    std::string_view name;
    SiteProtocol secure;    // what the scheme means
    SiteProtocol insecure;  // what it means with --insecure
    bool needs_insecure;    // refused without --insecure
    int default_port;
};

// ftp:// means FTPS unless the user asked for plain FTP with --insecure; http:// is only
// allowed with --insecure, since it would carry the password in the clear.
constexpr SchemeRow kSchemes[] = {
    {"sftp", SiteProtocol::kSftp, SiteProtocol::kSftp, false, 22},
    {"ftp", SiteProtocol::kFtps, SiteProtocol::kPlainFtp, false, 21},
    {"https", SiteProtocol::kWebDav, SiteProtocol::kWebDav, false, 443},
    {"http", SiteProtocol::kPlainWebDav, SiteProtocol::kPlainWebDav, true, 80},
};

bool IsControlByte(char c) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
    // bytes without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; nullopt on a broken escape or a control byte, raw or decoded.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits have to exist: "%4" is refused, while in "a%41" the last digit is at
            // index 3 of 4 and the escape gives 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            // Steps over the two digits, so a decoded '%' is not read as the start of another
            // escape: "%2541" gives "%41".
            i += 2;
        }
        // Tested after decoding, so "%0A" is refused just as a raw newline is.
        if (IsControlByte(c)) return std::nullopt;
        decoded.push_back(c);
    }
    return decoded;
}

bool IsHostNameByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// '%' is not among these, so an address with a zone, such as fe80::1%eth0, is refused.
bool IsIpv6LiteralByte(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

// The root folder from the address's decoded path: absolute, empty parts dropped, no trailing
// '/'. Refuses "." and ".." parts (the URL and the server would each resolve them their own
// way) and a leading "~" (a home-relative path that libcurl and the server read differently).
bool MakeRoot(std::string_view path, std::string& root, std::string& problem) {
    root.clear();
    std::size_t start = 0;
    // "/a//b/" splits into "", "a", "", "b" and "", which makes "/a/b"; "/" and an empty path both
    // leave the root empty.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") {
            problem = "the folder in the address holds a \".\" or \"..\" part";
            return false;
        }
        // `root` is empty until the first real part, so "/~/a" and "//~" are refused but "/a/~" is
        // kept.
        if (part == "~" && root.empty()) {
            problem = "the folder in the address starts at the home folder (~): give its full path";
            return false;
        }
        if (!part.empty()) {
            root += '/';
            root += part;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::optional<SiteAddress> ParseSiteAddress(std::string_view text, bool insecure,
                                            std::string& problem) {
    // Runs before anything else, since a later message quotes the scheme as it was typed.
    for (const char c : text) {
        if (IsControlByte(c)) {
            problem = "the address holds a control character";
            return std::nullopt;
        }
    }
    const std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) {
        problem = "the address has no scheme: start it with sftp://, ftp:// or https://";
        return std::nullopt;
    }
    std::string scheme(text.substr(0, scheme_end));
    // Schemes are matched without regard to case, and the names in kSchemes are lower case.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const SchemeRow* row = nullptr;
    for (const SchemeRow& candidate : kSchemes) {
        if (candidate.name == scheme) row = &candidate;
    }
    if (row == nullptr) {
        problem = "unknown scheme \"" + scheme + "\": use sftp://, ftp:// or https://";
        return std::nullopt;
    }
    if (row->needs_insecure && !insecure) {
        problem = scheme +
                  ":// would send the password and the files in the clear: use https://, or "
                  "--insecure if you mean it";
        return std::nullopt;
    }

    std::string_view rest = text.substr(scheme_end + 3);
    // Looks at the raw text, so the escaped forms the message suggests get through and are decoded
    // later.
    if (rest.find_first_of("?#") != std::string_view::npos) {
        problem =
            "the address holds a query (?) or fragment (#): write those characters in a "
            "folder name as %3F and %23";
        return std::nullopt;
    }
    const std::size_t path_start = rest.find('/');
    // With no '/' the position is npos and the authority is all of `rest`.
    const std::string_view authority = rest.substr(0, path_start);
    const std::string_view path =
        path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);

    SiteAddress address;
    // Only the ftp row has two different protocols, so --insecure leaves what the other schemes
    // mean as it is.
    address.protocol = insecure ? row->insecure : row->secure;
    address.port = row->default_port;

    std::string_view host_port = authority;
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user_info = authority.substr(0, at);
        // Tested before decoding: a user name that really holds a colon can be written with %3A.
        if (user_info.find(':') != std::string_view::npos) {
            problem =
                "the address holds a password: passwords never go in the address (use "
                "the password file, the keyring or the prompt)";
            return std::nullopt;
        }
        std::optional<std::string> user = PercentDecode(user_info);
        if (!user) {
            problem = "the user name in the address has a broken %-escape or a control character";
            return std::nullopt;
        }
        address.user = std::move(*user);
        host_port = authority.substr(at + 1);
    }

    std::string_view port_text;
    bool has_port = false;
    // An IPv6 host has colons of its own, so the brackets tell them from the port's. In
    // "[::1]:2222" the ']' is at 4, the host becomes "::1" without brackets and the port text
    // "2222".
    if (!host_port.empty() && host_port.front() == '[') {
        const std::size_t close = host_port.find(']');
        if (close == std::string_view::npos) {
            problem = "the address has an unclosed [ around its IPv6 host";
            return std::nullopt;
        }
        const std::string_view literal = host_port.substr(1, close - 1);
        for (const char c : literal) {
            if (!IsIpv6LiteralByte(c)) {
                problem = "the IPv6 host in the address is not valid";
                return std::nullopt;
            }
        }
        address.host = std::string(literal);
        const std::string_view after = host_port.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                problem = "the address has text after its IPv6 host";
                return std::nullopt;
            }
            has_port = true;
            port_text = after.substr(1);
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails further on:
        // "fe80::1" leaves ":1" as its port.
        const std::size_t colon = host_port.find(':');
        address.host = std::string(host_port.substr(0, colon));
        if (colon != std::string_view::npos) {
            has_port = true;
            port_text = host_port.substr(colon + 1);
        }
        for (char& c : address.host) {
            if (!IsHostNameByte(c)) {
                problem = "the host name in the address is not valid";
                return std::nullopt;
            }
            // Lower case gives one spelling of a host, however it was typed.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (address.host.empty()) {
        problem = "the address names no host";
        return std::nullopt;
    }
    // `has_port` tells "host:" from "host": the first is refused for its empty port, the second
    // keeps the scheme's default.
    if (has_port) {
        int port = 0;
        const char* end = port_text.data() + port_text.size();
        const auto [stop, error] = std::from_chars(port_text.data(), end, port);
        // `stop` short of the end catches "22x", the error code catches a number too big for int,
        // and the range catches 0 and negatives.
        if (port_text.empty() || error != std::errc() || stop != end || port < 1 || port > 65535) {
            problem = "the port in the address is not a number from 1 to 65535";
            return std::nullopt;
        }
        address.port = port;
    }

    // Decoding the whole path before MakeRoot splits it means "%2e%2e" is refused as ".." and
    // "%2F" separates folders like a plain '/'.
    std::optional<std::string> decoded_path = PercentDecode(path);
    if (!decoded_path) {
        problem = "the folder in the address has a broken %-escape or a control character";
        return std::nullopt;
    }
    if (!MakeRoot(*decoded_path, address.root, problem)) return std::nullopt;
    return address;
}

}  // namespace vellumark::website
