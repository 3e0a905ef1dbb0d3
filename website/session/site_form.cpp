// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/site_form.h"

#include <array>
#include <cctype>
#include <string_view>

#include "website/model/web_address.h"
#include "website/transfer/site_address.h"

namespace vellumark::website {
namespace {

// Converts a site between the single address kept in the settings and the separate fields of the
// dialog. Both directions lean on one constant table that ties a dialog protocol to its address
// protocol, scheme and port. FormOfSite parses the address and spreads it over the fields;
// SiteOfForm checks the fields, builds an escaped address and parses that again before handing it
// out. The functions share no changing state, so they can be called in any order.
struct ProtocolRow {
    FormProtocol form;
    SiteProtocol site;
    std::string_view scheme;
    int port;
};

// FTPS and plain FTP have the same scheme and port, so the address text cannot tell them apart:
// plain_ftp_accepted has to travel beside it. The first row doubles as RowOf's fallback, so
// reordering the table changes that.
constexpr std::array kProtocols = {
    ProtocolRow{FormProtocol::kSftp, SiteProtocol::kSftp, "sftp", 22},
    ProtocolRow{FormProtocol::kFtps, SiteProtocol::kFtps, "ftp", 21},
    ProtocolRow{FormProtocol::kWebDav, SiteProtocol::kWebDav, "https", 443},
    ProtocolRow{FormProtocol::kPlainFtp, SiteProtocol::kPlainFtp, "ftp", 21},
};

// In FormLogin's order.
constexpr std::array kLoginWords = {kPasswordLogin, kKeyFileLogin, kAgentLogin};

const ProtocolRow& RowOf(FormProtocol protocol) {
    for (const ProtocolRow& row : kProtocols) {
        if (row.form == protocol) return row;
    }
    return kProtocols.front();
}

// %XX for every byte but the URL's unreserved ones (and '/' where `keep_slash`).
std::string Escaped(std::string_view text, bool keep_slash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        // The cast keeps bytes above 127 from turning negative, which isalnum does not allow and
        // which would index kHex out of range. A space (0x20) gives "%20", '@' (0x40) gives "%40".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~' ||
            (keep_slash && c == '/')) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4U];
            escaped += kHex[byte & 15U];
        }
    }
    return escaped;
}

}  // namespace

int DefaultPort(FormProtocol protocol) {
    return RowOf(protocol).port;
}

SiteForm FormOfSite(const PublishSite& site, std::string& problem) {
    SiteForm form;
    form.name = site.name;
    form.web_address = site.web_address;
    form.key_file = site.key_file;
    form.page = site.page;
    form.delete_missing = site.delete_missing;
    form.pin = site.pin;
    // Any word other than these two leaves the form's default, the password login.
    if (site.login == kLoginWords[1]) form.login = FormLogin::kKeyFile;
    if (site.login == kLoginWords[2]) form.login = FormLogin::kAgent;
    problem.clear();
    if (site.address.empty()) return form;
    const std::optional<SiteAddress> address =
        ParseSiteAddress(site.address, site.plain_ftp_accepted, problem);
    if (!address) return form;
    for (const ProtocolRow& row : kProtocols) {
        if (row.site == address->protocol) form.protocol = row.form;
    }
    form.host = address->host;
    // form.protocol must be set by now, since it picks the port to compare with: SFTP on 22
    // becomes 0, SFTP on 2222 stays 2222.
    form.port = address->port == DefaultPort(form.protocol) ? 0 : address->port;
    form.user = address->user;
    form.folder = address->root.empty() ? "/" : address->root;
    return form;
}

// The first check that fails sets `problem` and ends the work; on success `problem` is left as the
// caller had it.
std::optional<PublishSite> SiteOfForm(const SiteForm& form, std::string& problem) {
    if (form.host.empty()) {
        problem = "Give the server's host name.";
        return std::nullopt;
    }
    // 0 passes, as it stands for the protocol's own port.
    if (form.port < 0 || form.port > 65535) {
        problem = "The port must be from 1 to 65535.";
        return std::nullopt;
    }
    if (form.login != FormLogin::kPassword && form.protocol != FormProtocol::kSftp) {
        problem = "A key file or ssh-agent logs in over SFTP only.";
        return std::nullopt;
    }
    if (form.login == FormLogin::kKeyFile && form.key_file.empty()) {
        problem = "Choose the private key file.";
        return std::nullopt;
    }
    std::string web_problem;
    if (!ParseWebAddress(form.web_address, web_problem)) {
        problem = "The web address: " + web_problem + ".";
        return std::nullopt;
    }
    const ProtocolRow& row = RowOf(form.protocol);
    // The host field holds no port, so a colon in it can only come from an IPv6 address: "::1" is
    // written "[::1]", which keeps its colons apart from the port's.
    const bool ipv6 = form.host.find(':') != std::string::npos;
    std::string address = std::string(row.scheme) + "://";
    // A '/' in the user name is escaped too, because it would otherwise end the host part of the
    // URL.
    if (!form.user.empty()) address += Escaped(form.user, false) + "@";
    address += ipv6 ? "[" + form.host + "]" : form.host;
    if (form.port != 0) address += ":" + std::to_string(form.port);
    const std::string folder = Escaped(form.folder, true);
    // An empty folder becomes "/", and "my site" becomes "/my%20site".
    address += folder.starts_with('/') ? folder : "/" + folder;
    const bool plain = form.protocol == FormProtocol::kPlainFtp;
    std::string address_problem;
    // Only the verdict matters here; the parsed parts are dropped.
    if (!ParseSiteAddress(address, plain, address_problem)) {
        problem = "The site: " + address_problem + ".";
        return std::nullopt;
    }
    PublishSite site;
    site.name = form.name.empty() ? form.host : form.name;
    site.address = std::move(address);
    site.web_address = form.web_address;
    // The enum value is the index, so FormLogin and kLoginWords must change together.
    site.login = std::string(kLoginWords[static_cast<std::size_t>(form.login)]);
    // A path left in the field after switching to another login is not kept.
    site.key_file = form.login == FormLogin::kKeyFile ? form.key_file : std::string();
    site.page = form.page;
    site.delete_missing = form.delete_missing;
    site.plain_ftp_accepted = plain;
    // A pin belongs to a TLS server; a site moved to SFTP or plain FTP has none.
    const bool tls = form.protocol == FormProtocol::kFtps || form.protocol == FormProtocol::kWebDav;
    site.pin = tls ? form.pin : std::string();
    return site;
}

}  // namespace vellumark::website
