// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_file.h"

namespace vellumark {

// How a kept site logs in: its `login` value.
inline constexpr std::string_view kPasswordLogin = "password";
inline constexpr std::string_view kKeyFileLogin = "key";  // SFTP: the key file
inline constexpr std::string_view kAgentLogin = "agent";  // SFTP: ssh-agent's keys

// One web server the gallery can be published to, as the "Publish..." dialog keeps it. No
// password is ever part of it: passwords live in the desktop keyring or are asked for.
struct PublishSite {
    std::string name;         // what the user calls it, shown in the list of sites
    std::string address;      // where to publish: sftp://USER@HOST:PORT/FOLDER, ftp://, https://
    std::string web_address;  // where visitors reach that folder, for the check
    std::string login;        // kPasswordLogin, kKeyFileLogin or kAgentLogin
    std::string key_file;     // SFTP: the private key, for kKeyFileLogin
    std::string page;         // the page's path on the site; empty: no page
    // FTPS, WebDAV: "sha256//<base64>" of the server's public key, which the user trusted on
    // first contact; empty: the system's certificate store decides.
    std::string pin;
    bool delete_missing = false;      // remove published files the folders no longer hold
    bool plain_ftp_accepted = false;  // the user accepted that plain FTP sends the password as is

    bool operator==(const PublishSite&) const = default;
};

struct PublishSites {
    std::vector<PublishSite> sites;
    std::size_t chosen = 0;  // the site the dialog opens with; 0 when there is none

    bool operator==(const PublishSites&) const = default;
};

// The section of the settings file that holds the sites, after the window's own keys.
inline constexpr std::string_view kPublishSection = "Publish";
// More sites than anyone keeps: a damaged count does not make the program read on and on.
inline constexpr std::size_t kMostPublishSites = 100;

// The sites kept in the settings file; none when it holds none or cannot be read. A count or
// choice that is not a number, or out of range, is read as none or as the first site.
PublishSites ReadPublishSites(const ProfileFile& file);

// Keeps the sites in their section, which is written whole: a site removed leaves no keys
// behind. The window's keys, and every other byte outside the section, stay as they were. A
// password in an address ("sftp://ann:secret@host") is taken out before anything is written.
ProfileBatchResult WritePublishSites(const ProfileFile& file, const PublishSites& sites);

// `address` without the password of its user part, if it has one.
std::string AddressWithoutPassword(std::string_view address);

}  // namespace vellumark
