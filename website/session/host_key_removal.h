// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vellumark::website {

// Removes the keys listed for the host and port from the program's own known_hosts file, as
// `ssh-keygen -R` does, so that a host whose key changed can be trusted afresh. The file is
// replaced whole, never left half written. False, with `problem`, when it cannot be.
bool RemoveKnownHostKeys(const std::string& known_hosts_path, const std::string& host, int port,
                         std::string& problem);

}  // namespace vellumark::website
