// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program_locations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

namespace vellumark {

// Chooses between the program's own folder and one of the user's for what the program writes.
// SettingsFolder and InstallerSaveFolder both hand over to ProgramFolderOrUserFolder, which rules
// out system folders by path, links resolved, and only then asks the writability check it was
// given. Nothing is cached or created here: each call looks at the environment or the file system
// afresh.
std::string UserXdgFolder(const char* variable, const char* fallback) {
    if (const char* set = std::getenv(variable); set != nullptr && *set == '/') return set;
    const char* home = std::getenv("HOME");
    // Without HOME the result is still absolute: "/.config" for the fallback ".config".
    return std::string(home != nullptr ? home : "") + "/" + fallback;
}

// stat follows links, so a link to a directory passes. Creating an entry takes search permission
// as well as write permission, hence both bits.
bool UserMayCreateFilesIn(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    // The effective ids decide, and a read-only mount says no even to root.
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

namespace {

// Works on the text alone, so the folder need not exist. "/usr/lib/../bin/" becomes "/usr/bin/",
// then loses its last slash; the size test keeps "/" whole.
std::string NormalPath(std::string_view path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// `folder` must come without a trailing slash. The character after the prefix decides: "/usr/bin"
// is under "/usr", "/usrdata" is not.
bool IsAtOrUnder(const std::string& path, std::string_view folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// A folder reached through a symbolic link counts as the folder it leads to as well.
bool LeadsToSystemFolder(const std::string& folder) {
    if (IsSystemFolder(folder)) return true;
    // A path that cannot be resolved, such as a missing folder, counts as no system folder; the
    // writability check then has the last word.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    return !error && IsSystemFolder(real.string());
}

}  // namespace

std::string_view InstallBinFolder() {
    return VELLUMARK_INSTALL_BIN_FOLDER;
}

bool IsSystemFolder(std::string_view folder, std::string_view install_bin_folder) {
    const std::string path = NormalPath(folder);
    // Both are matched exactly: every absolute path lies under "/", and a folder below the install
    // folder does not count through this test.
    if (path == "/" || (!install_bin_folder.empty() && path == NormalPath(install_bin_folder))) {
        return true;
    }
    constexpr std::array<std::string_view, 4> kSystemFolders = {"/usr", "/opt", "/bin", "/sbin"};
    return std::ranges::any_of(
        kSystemFolders, [&path](std::string_view system) { return IsAtOrUnder(path, system); });
}

std::string ProgramFolderOrUserFolder(std::string_view program_folder, std::string_view user_folder,
                                      const FolderWritableCheck& may_create_files) {
    std::string program(program_folder);
    // A system folder never reaches `may_create_files`. The user's folder is returned unchecked.
    if (!LeadsToSystemFolder(program) && may_create_files(program)) return program;
    return std::string(user_folder);
}

std::string SettingsFolder(std::string_view program_folder, std::string_view user_config_folder,
                           const FolderWritableCheck& may_create_files) {
    return ProgramFolderOrUserFolder(program_folder, user_config_folder, may_create_files);
}

std::string InstallerSaveFolder(std::string_view program_folder,
                                std::string_view user_download_folder,
                                const FolderWritableCheck& may_create_files) {
    return ProgramFolderOrUserFolder(program_folder, user_download_folder, may_create_files);
}

}  // namespace vellumark
