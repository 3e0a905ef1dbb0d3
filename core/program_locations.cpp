#include "core/program_locations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark {

bool UserMayCreateFilesIn(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    // The effective ids decide, and a read-only mount says no even to root.
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string ProgramFolderOrUserFolder(std::string_view program_folder, std::string_view user_folder,
                                      const FolderWritableCheck& may_create_files) {
    std::string program(program_folder);
    if (may_create_files(program)) return program;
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
