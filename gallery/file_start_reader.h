// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The first bytes of many files at once. Opening, reading and closing a file costs three system
// calls, and on a kernel that isolates its page tables each call costs about as much as the
// work it does; io_uring opens, reads and closes a whole batch of files in one call. Where the
// kernel has no io_uring or refuses it (an older kernel, a seccomp filter, io_uring_disabled),
// there is no reader and the caller reads file by file.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellumark {

class FileStartReader {
public:
    // Bytes read from the start of each file.
    static constexpr std::size_t kWindow = std::size_t{64} * 1024;
    // Files read by one call.
    static constexpr std::size_t kBatch = 64;

    // A reader for the calling thread, or none where io_uring cannot be used.
    static std::unique_ptr<FileStartReader> Make();

    FileStartReader(const FileStartReader&) = delete;
    FileStartReader& operator=(const FileStartReader&) = delete;
    ~FileStartReader();

    // Reads up to kWindow bytes from the start of each of `paths` (at most kBatch of them).
    // Each answer is the bytes read, valid until the next call, or none when the file could not
    // be opened or read without waiting (a pipe with nothing in it, pages not yet in memory, an
    // error): the caller reads those the ordinary way. A read may stop short of the window
    // before the end of the file, so the bytes are a start of the file, not always all of it.
    std::span<const std::optional<std::string_view>> Read(std::span<const std::string> paths);
    // The same for paths as C strings.
    std::span<const std::optional<std::string_view>> ReadPaths(std::span<const char* const> paths);

private:
    struct Ring;
    explicit FileStartReader(std::unique_ptr<Ring> ring);

    std::unique_ptr<Ring> ring_;
    std::unique_ptr<char[]> windows_;
    std::array<std::optional<std::string_view>, kBatch> answers_;
    // Waiting for the ring failed: it is not used again.
    bool broken_ = false;
};

}  // namespace vellumark
