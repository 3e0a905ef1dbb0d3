// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX mkostemp, not in <cstdlib>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/path_parts.h"
#include "core/write_all.h"

namespace vellumark {

namespace {

bool MakeFolders(const std::string& folder, std::string& problem) {
    if (folder.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        problem = "cannot make the folder " + folder + ": " + error.message();
        return false;
    }
    // Open calls this only when the folder is not there yet, so replacing the mode never touches a
    // folder that already existed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    return true;
}

}  // namespace

// An open descriptor marks a writer that was not committed: Commit closes it whether it succeeds
// or fails, so a file already renamed into place is not unlinked here.
AtomicFileWriter::~AtomicFileWriter() {
    if (file_.is_open()) {
        file_.Close();
        ::unlink(temporary_.c_str());
    }
}

bool AtomicFileWriter::Open(const std::string& path, std::string& problem) {
    const std::string folder(FolderPart(path));
    // An empty folder part means a bare name such as "a.txt", which lands in the current
    // directory.
    const bool folder_existed = folder.empty() || std::filesystem::is_directory(folder);
    if (!folder_existed && !MakeFolders(folder, problem)) return false;
    path_ = path;
    // Same folder, hence same file system, which rename() needs; mkostemp overwrites the X's in
    // place, so temporary_ then holds the real name.
    temporary_ = path + ".XXXXXX";
    write_error_ = 0;
    file_ = FileDescriptor(::mkostemp(temporary_.data(), O_CLOEXEC));
    if (!file_.is_open()) {
        problem = "cannot write in the folder of " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    // After the first failure later bytes are skipped, and the first errno is the one reported.
    if (write_error_ == 0 && !WriteAll(file_.get(), bytes)) write_error_ = errno;
}

bool AtomicFileWriter::Commit(std::string& problem) {
    // Flushed before the rename, or a crash could leave the new name on incomplete data.
    if (write_error_ == 0 && ::fsync(file_.get()) != 0) write_error_ = errno;
    const bool written = write_error_ == 0;
    if (!written || !file_.Close() || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        // Taken before the cleanup calls below, which may change errno.
        const int error = written ? errno : write_error_;
        if (file_.is_open()) file_.Close();
        ::unlink(temporary_.c_str());
        problem = "cannot write " + path_ + ": " + std::strerror(error);
        return false;
    }
    // The rename is only lasting once the folder's entry reaches the disk as well.
    const std::string folder(FolderPart(path_));
    FileDescriptor parent(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place, so a failure here does not change the result.
    if (parent.is_open()) ::fsync(parent.get());
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& problem) {
    AtomicFileWriter writer;
    if (!writer.Open(path, problem)) return false;
    writer.Write(bytes);
    return writer.Commit(problem);
}

}  // namespace vellumark
