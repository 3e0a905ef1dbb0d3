// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "update/client/destination.h"

namespace vellumark::update {

// A download destination on a file descriptor.
class FileDestination final : public Destination {
public:
    // Creates the file at `path`, empty and writable, replacing a file of that name; nullptr when
    // it cannot.
    static std::unique_ptr<FileDestination> Create(const std::string& path);

    // Takes ownership of `fd`, open for writing.
    explicit FileDestination(int fd);
    ~FileDestination() override;
    FileDestination(const FileDestination&) = delete;
    FileDestination& operator=(const FileDestination&) = delete;

    bool Extend(std::int64_t length) override;
    WriteResult Write(std::span<const char> bytes) override;
    std::optional<std::int64_t> Length() override;
    bool Truncate(std::int64_t length) override;
    void Close() override;

private:
    int fd_;
};

}  // namespace vellumark::update
