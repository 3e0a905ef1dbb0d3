// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A publishing run of the window: the chosen site, the window's gallery and the user's places.

#include <optional>
#include <string>

#include "settings/publish_sites.h"
#include "snippet/snippet_options.h"
#include "website/run/publish_pass.h"
#include "website/session/publish_places.h"

namespace vellumark::website {

// What the window's fields hold: the folders and the snippet's options.
struct GalleryInputs {
    std::string thumbnails_folder;
    std::string pictures_folder;
    SnippetOptions options;
};

// The request to publish `gallery` to `site`; the password is the caller's to add. Nothing,
// with `problem` saying why, when the site's address cannot be read or a folder is not given.
std::optional<PublishRequest> RequestForSite(const PublishSite& site, const GalleryInputs& gallery,
                                             const PublishPlaces& places, std::string& problem);

// Whether the run needs a password: a password login with a user name.
bool NeedsPassword(const PublishRequest& request);

}  // namespace vellumark::website
