// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the program keeps the files it writes. Beside the executable when the user may write
// there (a copied folder, or the build folder) and it is not a system folder, else in a folder
// of the user's own: a system-wide install puts the executable in a folder that belongs to
// root, and root, who may write anywhere, must not leave files among the system's programs.

#include <functional>
#include <string>
#include <string_view>

namespace vellumark {

// The user's XDG base folder named by `variable` (XDG_CONFIG_HOME, XDG_CACHE_HOME) when it is
// set to an absolute path (a relative one is ignored, as the XDG rules say), else `fallback`
// under HOME (".config", ".cache").
std::string UserXdgFolder(const char* variable, const char* fallback);

// True when `folder` is an existing directory in which the current user may create files.
bool UserMayCreateFilesIn(const std::string& folder);

using FolderWritableCheck = std::function<bool(const std::string& folder)>;

// The folder into which this build installs its programs (the install prefix's bin).
std::string_view InstallBinFolder();

// True for a folder of the system's programs: "/", anything under /usr, /opt, /bin and /sbin,
// and `install_bin_folder`. Compared by path, "." and ".." and repeated "/" resolved.
bool IsSystemFolder(std::string_view folder,
                    std::string_view install_bin_folder = InstallBinFolder());

// `program_folder` when it is no system folder and `may_create_files` holds for it, else
// `user_folder`.
std::string ProgramFolderOrUserFolder(
    std::string_view program_folder, std::string_view user_folder,
    const FolderWritableCheck& may_create_files = UserMayCreateFilesIn);

// The folder of the settings file: the program's folder, or else `user_config_folder` (which
// the caller creates when it is chosen).
std::string SettingsFolder(std::string_view program_folder, std::string_view user_config_folder,
                           const FolderWritableCheck& may_create_files = UserMayCreateFilesIn);

// The folder in which the save dialog for a downloaded installer starts: the program's folder,
// or else `user_download_folder`.
std::string InstallerSaveFolder(std::string_view program_folder,
                                std::string_view user_download_folder,
                                const FolderWritableCheck& may_create_files = UserMayCreateFilesIn);

}  // namespace vellumark
