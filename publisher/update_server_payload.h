// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The installer's bytes as the server sends them: copied once, at start-up, into a sealed
// in-memory file of the server's own and sent from there with sendfile. The bytes that were
// read and checked are the bytes every client gets, however the release folder changes later,
// and they never pass through the server's resident memory, however large the installer is or
// however many clients download it at once.

#include <cstdint>
#include <optional>
#include <string>

namespace vellumark::update {

class PayloadFile {
public:
    // A copy of everything that the open file `source` holds, or of its first `most` + 1 bytes
    // when it holds more (so that the caller sees it is too large). Throws std::runtime_error
    // when it cannot be read or the system cannot hold the bytes.
    static PayloadFile CopyOf(int source, std::int64_t most);

    ~PayloadFile();
    PayloadFile(PayloadFile&& other) noexcept;
    PayloadFile& operator=(PayloadFile&& other) noexcept;
    PayloadFile(const PayloadFile&) = delete;
    PayloadFile& operator=(const PayloadFile&) = delete;

    // A descriptor to sendfile from, with an offset of each reader's own.
    int fd() const { return fd_; }
    std::int64_t size() const { return size_; }
    // Its last `most` bytes (all of them when shorter); nothing on a read error.
    std::optional<std::string> ReadTail(std::size_t most) const;

private:
    explicit PayloadFile(int fd) : fd_(fd) {}

    int fd_ = -1;
    std::int64_t size_ = 0;
};

}  // namespace vellumark::update
