#pragma once

// The installer's bytes as the server sends them: copied once into a sealed in-memory file of the
// server's own and sent from there with sendfile. The bytes that were read and checked at
// start-up are the bytes every client gets, however the release folder changes later, and they
// take no room in the server's resident memory however many clients download at once.

#include <cstdint>
#include <string_view>

namespace vellumark::update {

class PayloadFile {
public:
    PayloadFile() = default;  // no installer
    // Throws std::runtime_error when the system cannot hold the bytes.
    explicit PayloadFile(std::string_view bytes);
    ~PayloadFile();
    PayloadFile(PayloadFile&& other) noexcept;
    PayloadFile& operator=(PayloadFile&& other) noexcept;
    PayloadFile(const PayloadFile&) = delete;
    PayloadFile& operator=(const PayloadFile&) = delete;

    // A descriptor to sendfile from, with an offset of each reader's own; -1 when empty.
    int fd() const { return fd_; }
    std::int64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

}  // namespace vellumark::update
