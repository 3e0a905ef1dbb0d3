// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "secrets/keyring.h"
#include "website/transfer/site_address.h"

namespace vellumark::website {

// What files a site's password in the keyring: the protocol ("sftp", "ftps", "ftp", "webdav",
// "webdav-http"), host, port and user. The window and the command line find each other's.
secrets::SiteKey KeyringKeyOf(const SiteAddress& site);

}  // namespace vellumark::website
