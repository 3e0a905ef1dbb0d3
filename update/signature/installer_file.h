// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An installer file opened for checking or signing. It is opened once, without following a
// symbolic link, and every later read goes through that same descriptor, so the file that was
// found regular is the file that is read.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/signature/minisign_keys.h"

namespace vellumark::update {

enum class OpenStatus {
    kOpened,
    kNotARegularFile,  // missing, a symbolic link, a folder, a device or a pipe
    kCannotOpen,       // there, but not readable (or not writable when asked to be)
};

class InstallerFile;

struct OpenedInstaller {
    OpenStatus status = OpenStatus::kCannotOpen;
    std::unique_ptr<InstallerFile> file;  // set when status is kOpened
};

class InstallerFile {
public:
    enum class Access { kRead, kReadAndAppend };

    // Opens the regular file at `path`; a symbolic link is refused, even one to a regular file.
    static OpenedInstaller Open(const std::string& path, Access access);
    // For reading the regular file already open as `fd`, through a descriptor of its own (the
    // caller keeps `fd`).
    static OpenedInstaller OpenDescriptor(int fd);

    ~InstallerFile();
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    // The file's length when it was opened.
    std::int64_t Length() const { return length_; }
    // The file's last bytes, as many as a signature trailer can take; nothing on a read error.
    std::optional<std::string> ReadTail() const;
    // The BLAKE2b-512 hash of the file's first `length` bytes; nothing on a read error or when
    // the file is shorter.
    std::optional<std::array<unsigned char, kHashBytes>> HashPrefix(std::int64_t length) const;
    // Writes `bytes` at the end of the file; false when not all of them could be written.
    bool Append(std::string_view bytes);

private:
    InstallerFile(int fd, std::int64_t length) : fd_(fd), length_(length) {}
    // Reads exactly bytes.size() bytes at `offset`; false on an error or an early end.
    bool ReadAt(std::int64_t offset, std::span<char> bytes) const;

    int fd_;
    std::int64_t length_;
};

}  // namespace vellumark::update
