// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/update_server_payload.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/write_all.h"

namespace vellumark::update {

namespace {

// Copies an open file into an anonymous memory file, seals it, and hands it out as a move-only
// owner of the descriptor. CopyOf counts the bytes in size_ as it writes them, and ReadTail relies
// on that count to find the end.
constexpr std::size_t kCopyBlockBytes = std::size_t{1} << 20;

// Reads errno, so call it straight after the call that failed.
std::runtime_error Failure(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PayloadFile PayloadFile::CopyOf(int source, std::int64_t most) {
    const int fd = ::memfd_create("installer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) throw Failure("cannot hold the installer");
    // Owns the descriptor from here on, so a throw further down closes it.
    PayloadFile payload(fd);
    std::vector<char> block(kCopyBlockBytes);
    while (true) {
        // One byte past `most` is enough to tell a file that grew beyond it while being read.
        const auto room = static_cast<std::size_t>(
            std::min(static_cast<std::int64_t>(block.size()), most + 1 - payload.size_));
        // With `most` 10 and a 25-byte source, room starts at 11; once 11 bytes are in, it is 0
        // and size_ stays above the limit.
        if (room == 0) break;
        const ssize_t count = ::read(source, block.data(), room);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw Failure("cannot read the installer");
        if (count == 0) break;
        if (!WriteAll(fd, {block.data(), static_cast<std::size_t>(count)})) {
            throw Failure("cannot hold the installer");
        }
        payload.size_ += count;
    }
    // Nothing in this process changes the bytes after this; the seals make sure of it.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return payload;
}

PayloadFile::~PayloadFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, which its destructor does not close.
PayloadFile::PayloadFile(PayloadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

PayloadFile& PayloadFile::operator=(PayloadFile&& other) noexcept {
    // Without this test, a self-move would close the descriptor and keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::optional<std::string> PayloadFile::ReadTail(std::size_t most) const {
    const auto count = static_cast<std::size_t>(std::min(size_, static_cast<std::int64_t>(most)));
    std::string tail(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        // pread leaves the shared file position alone. With size_ 100 and count 30 the first
        // offset is 70; after 12 bytes it is 82.
        const ssize_t got = ::pread(fd_, tail.data() + done, count - done,
                                    size_ - static_cast<std::int64_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        // An end of file before `count` bytes is a failure too, never a shorter tail.
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return tail;
}

}  // namespace vellumark::update
