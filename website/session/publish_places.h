// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where publishing keeps what it learns between runs, the same for the window and the command
// line: the host keys the user accepted, the hashes of unchanged files and the copies of the
// sites' records.

#include <string>

#include "website/run/publish_pass.h"

namespace vellumark::website {

struct PublishPlaces {
    std::string own_known_hosts;   // ~/.config/Vellumark Script Creator/known_hosts
    std::string user_known_hosts;  // ~/.ssh/known_hosts, only ever read; empty without a home
    std::string hash_cache;        // ~/.cache/vellumark-script-creator/publish-hashes
    std::string record_copies;     // ~/.cache/vellumark-script-creator/published-records
};

// The places under the user's XDG folders (XDG_CONFIG_HOME, XDG_CACHE_HOME, or their defaults
// under HOME); a relative XDG path is ignored, as the XDG rules say.
PublishPlaces StandardPublishPlaces();

// Points the request's trust, hash cache and record copies at `places`.
void UsePublishPlaces(const PublishPlaces& places, PublishRequest& request);

}  // namespace vellumark::website
