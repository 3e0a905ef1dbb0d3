// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/client/file_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vellumark::update {

std::unique_ptr<FileDestination> FileDestination::Create(const std::string& path) {
    // A NUL would silently cut the name short and create some other file.
    if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<FileDestination>(fd);
}

FileDestination::FileDestination(int fd) : fd_(fd) {}

FileDestination::~FileDestination() {
    Close();
}

bool FileDestination::Extend(std::int64_t length) {
    if (fd_ < 0 || length < 0) return false;
    if (length == 0) return true;
    // Allocates the blocks (not a sparse hole), so a disk too small fails here and not half-way.
    int error;
    do {
        error = posix_fallocate(fd_, 0, static_cast<off_t>(length));
    } while (error == EINTR);
    return error == 0;
}

WriteResult FileDestination::Write(std::span<const char> bytes) {
    WriteResult result;
    while (result.written < bytes.size()) {
        if (fd_ < 0) return {result.written, false};
        const ssize_t count =
            write(fd_, bytes.data() + result.written, bytes.size() - result.written);
        if (count < 0) {
            if (errno == EINTR) continue;
            result.ok = false;
            return result;
        }
        if (count == 0) break;  // nothing more goes in, though nothing failed
        result.written += static_cast<std::size_t>(count);
    }
    return result;
}

std::optional<std::int64_t> FileDestination::Length() {
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0) return std::nullopt;
    return static_cast<std::int64_t>(status.st_size);
}

bool FileDestination::Truncate(std::int64_t length) {
    if (fd_ < 0 || length < 0) return false;
    while (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void FileDestination::Close() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

}  // namespace vellumark::update
