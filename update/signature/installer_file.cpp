// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature/installer_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "update/signature/signature_trailer.h"
#include "update/signature/sodium_ready.h"

namespace vellumark::update {
namespace {

// Opens a regular file and reads, hashes or extends it through one descriptor that the
// InstallerFile owns and closes. Open and OpenDescriptor check the file type and record the
// length; ReadTail and HashPrefix then fetch their bytes through ReadAt, which takes explicit
// offsets, so their order does not matter. Hashing goes in blocks of this size, which keeps memory
// use independent of the file's length.
constexpr std::size_t kHashBlockBytes = 1 << 16;

}  // namespace

OpenedInstaller InstallerFile::Open(const std::string& path, Access access) {
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused right after.
    const int flags = (access == Access::kRead ? O_RDONLY : O_RDWR | O_APPEND) | O_NOFOLLOW |
                      O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // With O_NOFOLLOW a symbolic link fails with ELOOP, and a folder opened for writing fails
        // with EISDIR. A folder opened for reading does open and is refused by the S_ISREG test
        // below.
        const bool not_regular = errno == ENOENT || errno == ELOOP || errno == EISDIR ||
                                 errno == ENOTDIR || errno == ENXIO;
        return {not_regular ? OpenStatus::kNotARegularFile : OpenStatus::kCannotOpen, nullptr};
    }
    struct stat status {};
    // The type is asked of the descriptor, not the path, so the answer holds for the file that was
    // opened even if the path is replaced meanwhile. No InstallerFile owns the descriptor yet, so
    // a refusal must close it here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {OpenStatus::kNotARegularFile, nullptr};
    }
    return {OpenStatus::kOpened,
            std::unique_ptr<InstallerFile>(new InstallerFile(fd, status.st_size))};
}

OpenedInstaller InstallerFile::OpenDescriptor(int fd) {
    // The duplicate shares its file position with `fd`, but reads use pread, which leaves that
    // position where the caller had it.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return {OpenStatus::kCannotOpen, nullptr};
    struct stat status {};
    if (::fstat(own, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(own);
        return {OpenStatus::kNotARegularFile, nullptr};
    }
    return {OpenStatus::kOpened,
            std::unique_ptr<InstallerFile>(new InstallerFile(own, status.st_size))};
}

InstallerFile::~InstallerFile() {
    ::close(fd_);
}

std::optional<std::string> InstallerFile::ReadTail() const {
    // A file shorter than the limit is read whole, and an empty one gives empty text, not a
    // failure.
    const auto count = std::min<std::int64_t>(length_, kMaxTrailerBytes);
    std::string tail(static_cast<std::size_t>(count), '\0');
    if (!ReadAt(length_ - count, tail)) return std::nullopt;
    return tail;
}

std::optional<std::array<unsigned char, kHashBytes>> InstallerFile::HashPrefix(
    std::int64_t length) const {
    RequireSodium();
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashBytes);
    std::vector<char> block(kHashBlockBytes);
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. The hash is the same as for one
    // single read.
    for (std::int64_t offset = 0; offset < length;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(length - offset, static_cast<std::int64_t>(block.size())));
        if (!ReadAt(offset, std::span<char>(block.data(), count))) return std::nullopt;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
                                  count);
        offset += static_cast<std::int64_t>(count);
    }
    std::array<unsigned char, kHashBytes> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

// Repeats until short writes add up to the whole text, then waits for fsync, so true also means
// that the flush succeeded. On false, part of the text may already be in the file. Length() keeps
// the value from opening.
bool InstallerFile::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::fsync(fd_) == 0;
}

bool InstallerFile::ReadAt(std::int64_t offset, std::span<char> bytes) const {
    while (!bytes.empty()) {
        const ssize_t count = ::pread(fd_, bytes.data(), bytes.size(), offset);
        if (count < 0 && errno == EINTR) continue;
        // A count of 0 is the end of the file; with bytes still wanted it is a failure, so a file
        // that shrank after opening is not taken for a complete read.
        if (count <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(count));
        offset += count;
    }
    return true;
}

}  // namespace vellumark::update
