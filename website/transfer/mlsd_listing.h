// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "website/transfer/remote_site.h"

namespace vellumark::website {

// The entries of an FTP MLSD listing (RFC 3659: "fact=value;...; name" a line), without the
// folder itself and its parent, nor links and other kinds that are neither file nor folder.
// nullopt when a line does not keep to the form, so that a listing is never half read.
std::optional<std::vector<RemoteEntry>> ParseMlsdListing(std::string_view listing);

}  // namespace vellumark::website
