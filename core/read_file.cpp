// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/file_descriptor.h"

namespace vellumark {

std::string_view ToText(ReadProblem problem) {
    switch (problem) {
        case ReadProblem::kNone:
            return "was read";
        case ReadProblem::kCannotOpen:
            return "cannot be opened";
        case ReadProblem::kNotRegularFile:
            return "is not a regular file";
        case ReadProblem::kTooLarge:
            return "is too large";
        case ReadProblem::kReadFailed:
            return "could not be read";
    }
    return "could not be read";
}

FileContent ReadRegularFile(const std::string& path, std::uint64_t max_bytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return {{}, ReadProblem::kCannotOpen};
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return {{}, ReadProblem::kReadFailed};
    if (!S_ISREG(status.st_mode)) return {{}, ReadProblem::kNotRegularFile};
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > max_bytes) return {{}, ReadProblem::kTooLarge};

    FileContent content;
    // One byte more than the size, to see the end without another call; more if it grows,
    // up to one byte past the bound, which is enough to know it is too large.
    content.bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.bytes.size()) {
            if (filled > max_bytes) return {{}, ReadProblem::kTooLarge};
            const std::uint64_t grown = std::min<std::uint64_t>(filled * 2, max_bytes + 1);
            content.bytes.resize(static_cast<std::size_t>(grown));
        }
        const ssize_t count =
            read(file.get(), content.bytes.data() + filled, content.bytes.size() - filled);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return {{}, ReadProblem::kReadFailed};
        }
        filled += static_cast<std::size_t>(count);
    }
    if (filled > max_bytes) return {{}, ReadProblem::kTooLarge};
    content.bytes.resize(filled);
    return content;
}

std::optional<std::string> ReadRegularFileBytes(const std::string& path, std::uint64_t max_bytes) {
    FileContent content = ReadRegularFile(path, max_bytes);
    if (!content.ok()) return std::nullopt;
    return std::move(content.bytes);
}

}  // namespace vellumark
