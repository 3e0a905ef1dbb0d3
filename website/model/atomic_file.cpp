// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX mkostemp, not in <cstdlib>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/file_descriptor.h"
#include "core/path_parts.h"

#include "core/write_all.h"

namespace vellumark::website {

namespace {

// Replaces a file in one step, so that a reader of the path meets the old content or the new.
// WriteFileAtomically has MakeFolders create a missing folder, fills and flushes a temporary file
// there, and renames it over the target. A failure before the rename succeeds leaves the target as
// it was.
bool MakeFolders(const std::string& folder, std::string& problem) {
    if (folder.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        problem = "cannot make the folder " + folder + ": " + error.message();
        return false;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& problem) {
    const std::string folder(FolderPart(path));
    // An empty folder part means the current directory. A folder that is already there skips
    // MakeFolders and so keeps its own mode.
    const bool folder_existed = folder.empty() || std::filesystem::is_directory(folder);
    if (!folder_existed && !MakeFolders(folder, problem)) return false;
    std::string temporary = path + ".XXXXXX";
    // mkostemp fills in the X's in place, so from here on `temporary` is the real name, which the
    // rename and the unlink need.
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.is_open()) {
        problem = "cannot write in the folder of " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    // Kept at once, since later calls may overwrite errno.
    const int write_error = errno;
    // The bytes are flushed before the rename; the other way round, a crash could leave the new
    // name on incomplete content.
    if (!written || !file.Close() || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = written ? errno : write_error;
        ::unlink(temporary.c_str());
        problem = "cannot write " + path + ": " + std::strerror(error);
        return false;
    }
    // The rename is only lasting once the folder's entry reaches the disk as well.
    FileDescriptor parent(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.is_open()) ::fsync(parent.get());
    return true;
}

}  // namespace vellumark::website
