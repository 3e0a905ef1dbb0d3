// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File permissions do not stop root, and the tests may run as root (in a container, say): a
// check that a folder cannot be read runs as an ordinary user then.

#include <functional>
#include <string>
#include <vector>

namespace vellumark::testing_support {

// The user id a check runs as when the tests run as root ("nobody").
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs `check` in a child process that cannot override file permissions (as "nobody" when the
// tests run as root) and returns what it returned. The paths it uses must be open to others.
bool HoldsWithoutPrivileges(const std::function<bool()>& check);

// `argv` to be run without privileges: behind setpriv as "nobody" when the tests run as root.
std::vector<std::string> WithoutPrivileges(std::vector<std::string> argv);

// Lets other users through `folder` (a temporary folder is made for its owner alone).
void OpenToOthers(const std::string& folder);

}  // namespace vellumark::testing_support
