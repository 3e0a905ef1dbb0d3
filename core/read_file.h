// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

}  // namespace vellumark
