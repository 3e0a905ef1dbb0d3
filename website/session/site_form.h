// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A site as the "Publish..." dialog shows it, field by field, and as the settings file keeps it
// (one address). The address is made from the fields, so that a user name or folder with an
// '@', a space or a '#' in it is escaped rather than read as something else.

#include <optional>
#include <string>

#include "settings/publish_sites.h"

namespace vellumark::website {

// In the order the dialog offers them.
enum class FormProtocol { kSftp, kFtps, kWebDav, kPlainFtp };
enum class FormLogin { kPassword, kKeyFile, kAgent };

struct SiteForm {
    std::string name;
    FormProtocol protocol = FormProtocol::kSftp;
    std::string host;
    int port = 0;  // 0: the protocol's own (22, 21, 443)
    std::string user;
    std::string folder;  // the web server's document root on the server: "/var/www/html"
    std::string web_address;
    FormLogin login = FormLogin::kPassword;
    std::string key_file;
    std::string page;
    bool delete_missing = false;
    std::string pin;

    bool operator==(const SiteForm&) const = default;
};

// The protocol's own port.
int DefaultPort(FormProtocol protocol);

// The fields of a kept site. An address that cannot be read leaves the host, user and folder
// empty, and `problem` says why; the rest is kept.
SiteForm FormOfSite(const PublishSite& site, std::string& problem);

// The site to keep; nothing, with `problem` naming the field, when a field cannot be used: no
// host, a port out of range, a key file missing for a key login, a key or the agent with
// another protocol than SFTP, or a web address that is not http(s)://.
std::optional<PublishSite> SiteOfForm(const SiteForm& form, std::string& problem);

}  // namespace vellumark::website
