#include "publisher/update_server_payload.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace vellumark::update {

PayloadFile::PayloadFile(std::string_view bytes) {
    fd_ = ::memfd_create("installer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd_ < 0) {
        throw std::runtime_error(std::string("cannot hold the installer: ") + std::strerror(errno));
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd_);
            fd_ = -1;
            throw std::runtime_error("cannot hold the installer: " + reason);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        size_ += written;
    }
    // Nothing in this process changes the bytes after this; the seals make sure of it.
    ::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
}

PayloadFile::~PayloadFile() {
    if (fd_ >= 0) ::close(fd_);
}

PayloadFile::PayloadFile(PayloadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

PayloadFile& PayloadFile::operator=(PayloadFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

}  // namespace vellumark::update
