// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/publish_places.h"

#include <cstdlib>

#include "core/program_locations.h"

namespace vellumark::website {

// Works out the standard files and folders for publishing from the environment, and copies them
// into a request before a run.
PublishPlaces StandardPublishPlaces() {
    PublishPlaces places;
    places.own_known_hosts =
        UserXdgFolder("XDG_CONFIG_HOME", ".config") + "/Vellumark Script Creator/known_hosts";
    // An unset, empty or relative HOME leaves this path empty.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        places.user_known_hosts = std::string(home) + "/.ssh/known_hosts";
    const std::string cache =
        UserXdgFolder("XDG_CACHE_HOME", ".cache") + "/vellumark-script-creator";
    places.hash_cache = cache + "/publish-hashes";
    places.record_copies = cache + "/published-records";
    return places;
}

// Overwrites these four fields whatever they held, so a caller's own choice for one of them must
// be set afterwards.
void UsePublishPlaces(const PublishPlaces& places, PublishRequest& request) {
    request.trust.own_known_hosts = places.own_known_hosts;
    request.trust.user_known_hosts = places.user_known_hosts;
    request.hash_cache_path = places.hash_cache;
    request.record_copies_folder = places.record_copies;
}

}  // namespace vellumark::website
