// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

// Why a file's content was not read.
enum class ReadProblem {
    kNone,
    kCannotOpen,      // missing, no permission
    kNotRegularFile,  // a folder, FIFO, device or socket: it could block or never end
    kTooLarge,        // more bytes than the caller allows
    kReadFailed,      // an I/O error part way
};

// "cannot be opened", "is not a regular file", ... to follow the file's name in a sentence.
std::string_view ToText(ReadProblem problem);

struct FileContent {
    std::string bytes;
    ReadProblem problem = ReadProblem::kNone;

    bool ok() const { return problem == ReadProblem::kNone; }
};

// The whole content of the regular file at `path` (a link is followed), byte for byte, when
// it holds at most `max_bytes`. Anything else is a problem, found before the file is read: a
// huge or special file costs neither memory nor time. A file that grows past the bound while
// being read counts as too large.
FileContent ReadRegularFile(const std::string& path, std::uint64_t max_bytes);

// The same file a block of at most `block_bytes` at a time, for content too large to hold whole
// beside what is made of it: `on_block` gets each block in order and returns whether to go
// on. The same checks come first; a file that grows past the bound is refused part way, after
// some blocks were handed on. kNone also when `on_block` stopped the reading.
ReadProblem ReadRegularFileInBlocks(const std::string& path, std::uint64_t max_bytes,
                                    std::size_t block_bytes,
                                    const std::function<bool(std::string_view block)>& on_block);

// The same content, or nothing on any problem.
std::optional<std::string> ReadRegularFileBytes(const std::string& path, std::uint64_t max_bytes);

// A regular file's bytes mapped read-only into memory, for a large file used in place. Mapping
// shares the pages the kernel already holds for the file; reading copies them into memory that
// must first be given to the process, about a microsecond a page on a virtual machine. Only
// for files that are replaced whole by a rename and never written in place: a file cut short
// while mapped would fault on its pages past the new end.
class MappedFile {
public:
    // The regular file at `path` mapped whole, with the checks of ReadRegularFile; nothing,
    // with `problem` set, when one fails. An empty file maps to no bytes.
    static MappedFile Map(const std::string& path, std::uint64_t max_bytes, ReadProblem& problem);

    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Valid while this object lives, and after it is moved into another. Page-aligned.
    std::string_view bytes() const { return {static_cast<const char*>(start_), size_}; }

private:
    MappedFile(void* start, std::size_t size) : start_(start), size_(size) {}

    void* start_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vellumark
