// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starting a downloaded installer safely. The file the user saved lies in a folder that others
// may be able to write to, so between the signature check and the start someone could swap it.
// The launcher therefore copies the installer into a private folder of its own (mode 0700) first,
// checks the copy, and starts the copy: the bytes that were checked are the bytes that run.

#include <functional>
#include <string>
#include <string_view>

namespace vellumark::update {

enum class LaunchResult {
    kStarted,
    kRefused,      // the check turned the installer down; nothing was started
    kCannotCopy,   // the installer could not be read, or the private copy not made
    kCannotStart,  // the private copy could not be executed
};

// For diagnostics: "started", "refused", ...
std::string_view ToText(LaunchResult result);

// Given the path of the private copy, true when it may be started.
using InstallerCheck = std::function<bool(const std::string& private_copy)>;

class InstallerLauncher {
public:
    // Private copies go into new folders under `private_root` (the system's temporary folder by
    // default).
    explicit InstallerLauncher(std::string private_root = {});
    virtual ~InstallerLauncher() = default;

    // Removes the file at `path` (a folder is never removed, a symbolic link goes rather than its
    // target); true when a file was removed.
    virtual bool RemoveExisting(const std::string& path) const;

    // Copies the regular file at `path` (not a symbolic link) into a new private folder, runs
    // `check` on the copy and, when it passes, starts the copy as a new process of its own
    // session with no arguments, without waiting for it. The copy stays for the installer to use.
    virtual LaunchResult StartChecked(const std::string& path, const InstallerCheck& check) const;

private:
    std::string private_root_;
};

}  // namespace vellumark::update
