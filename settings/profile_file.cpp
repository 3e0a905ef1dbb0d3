#include "settings/profile_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "settings/profile_text.h"

namespace vellumark {
namespace {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// The whole content of a regular file; nothing when it is missing, not a regular file (a
// FIFO or a device could block or never end) or cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path) {
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::nullopt;
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;

    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(file.get(), buffer, sizeof buffer);
        if (count == 0) return content;
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t count = write(fd, data.data(), data.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A file without any write permission counts as read-only even for root, who could write it.
bool IsReadOnly(const std::string& path, const struct stat& status) {
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
}

// Writes `content` to a temporary file beside `path`, then renames it over `path`.
bool ReplaceFile(const std::string& path, std::string_view content, mode_t mode) {
    std::string temporary = path + ".XXXXXX";
    FileDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return false;
    const bool written = WriteAll(file.get(), content) && fchmod(file.get(), mode) == 0 &&
                         fdatasync(file.get()) == 0;
    if (!file.Close() || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Writes go to the file a symbolic link points at, so that the link itself survives.
std::string ResolveLink(const std::string& path) {
    char target[PATH_MAX];
    if (realpath(path.c_str(), target) == nullptr) return path;
    return target;
}

}  // namespace

std::string_view ToText(ProfileWriteResult result) {
    switch (result) {
        case ProfileWriteResult::kWritten:
            return "written";
        case ProfileWriteResult::kReadOnlyFile:
            return "the file is read-only";
        case ProfileWriteResult::kCannotReadFile:
            return "the file cannot be read";
        case ProfileWriteResult::kCannotWriteFile:
            return "the file cannot be written";
    }
    return "unknown";
}

bool ProfileFile::CanRead() const {
    return ReadRegularFile(path_).has_value();
}

std::optional<std::string> ProfileFile::Read(std::string_view section, std::string_view key) const {
    const auto content = ReadRegularFile(path_);
    if (!content) return std::nullopt;
    return profile::FindValue(*content, section, key);
}

ProfileWriteResult ProfileFile::Write(std::string_view section, std::string_view key,
                                      std::string_view value) const {
    struct stat status {};
    std::string target = path_;
    if (lstat(path_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) target = ResolveLink(path_);

    std::string old_content;
    mode_t mode = NewFileMode();
    if (stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return ProfileWriteResult::kCannotWriteFile;
        if (IsReadOnly(target, status)) return ProfileWriteResult::kReadOnlyFile;
        auto content = ReadRegularFile(target);
        if (!content) return ProfileWriteResult::kCannotReadFile;
        old_content = std::move(*content);
        mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        return ProfileWriteResult::kCannotWriteFile;
    }

    const std::string new_content = profile::WithValue(old_content, section, key, value);
    // Nothing to change: spare the disk (a run that changed nothing writes nothing).
    if (new_content == old_content) return ProfileWriteResult::kWritten;
    return ReplaceFile(target, new_content, mode) ? ProfileWriteResult::kWritten
                                                  : ProfileWriteResult::kCannotWriteFile;
}

}  // namespace vellumark
