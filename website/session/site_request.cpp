// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/site_request.h"

namespace vellumark::website {

// Turns a kept site, the window's folders and the user's places into one publishing request, and
// tells whether that request still lacks a password. The folders are checked before the address is
// parsed, so a missing folder is the problem reported first. NeedsPassword reads the login fields
// that RequestForSite fills in, so it is asked afterwards.
std::optional<PublishRequest> RequestForSite(const PublishSite& site, const GalleryInputs& gallery,
                                             const PublishPlaces& places, std::string& problem) {
    if (gallery.thumbnails_folder.empty() || gallery.pictures_folder.empty()) {
        problem = "Choose the thumbnails' and the pictures' folders in the window first.";
        return std::nullopt;
    }
    std::string address_problem;
    const std::optional<SiteAddress> address =
        ParseSiteAddress(site.address, site.plain_ftp_accepted, address_problem);
    if (!address) {
        problem = "The site's address cannot be used: " + address_problem + ".";
        return std::nullopt;
    }
    PublishRequest request;
    request.site = *address;
    // The key path is passed on for a key login alone; otherwise NeedsPassword would take a
    // leftover path for a key.
    if (site.login == kKeyFileLogin) request.login.identity_file = site.key_file;
    request.login.use_agent = site.login == kAgentLogin;
    request.trust.pinned_public_key = site.pin;
    request.web_address = site.web_address;
    request.thumbnails_folder = gallery.thumbnails_folder;
    request.pictures_folder = gallery.pictures_folder;
    request.options = gallery.options;
    request.page_path = site.page;
    request.delete_missing = site.delete_missing;
    UsePublishPlaces(places, request);
    return request;
}

bool NeedsPassword(const PublishRequest& request) {
    if (request.site.user.empty()) return false;
    // Key and agent count for SFTP only: any other protocol with a user name needs the password.
    return request.site.protocol != SiteProtocol::kSftp ||
           (request.login.identity_file.empty() && !request.login.use_agent);
}

}  // namespace vellumark::website
