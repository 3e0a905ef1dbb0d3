#pragma once

// Where the program keeps the files it writes. Beside the executable when the user may write
// there (a copied folder, or the build folder), else in a folder of the user's own: a
// system-wide install puts the executable in a folder that belongs to root.

#include <functional>
#include <string>
#include <string_view>

namespace vellumark {

// True when `folder` is an existing directory in which the current user may create files.
bool UserMayCreateFilesIn(const std::string& folder);

using FolderWritableCheck = std::function<bool(const std::string& folder)>;

// `program_folder` when `may_create_files` holds for it, else `user_folder`.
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
