// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/read_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/file_descriptor.h"

namespace vellumark {

// Reads regular files under a caller's size bound, as one string, in blocks or as a memory
// mapping. All three ways start in OpenRegularFile, which checks the type and size of the file it
// has opened. The two that read treat that size as a first estimate and hold the bound again while
// counting bytes, since the file may grow; the mapping takes the size as it was at opening.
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
    // Reached only by a value outside the enumerators. With no default above, a compiler can warn
    // when a new enumerator has no case.
    return "could not be read";
}

namespace {

// Opens the file at `path` for reading when it is a regular file of at most `max_bytes`, and
// tells its size.
ReadProblem OpenRegularFile(const std::string& path, std::uint64_t max_bytes, FileDescriptor& file,
                            std::uint64_t& size) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
    file = FileDescriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return ReadProblem::kCannotOpen;
    struct stat status {};
    // Asking the descriptor, not the path, ensures that the file checked is the one read, even if
    // the path is replaced meanwhile.
    if (fstat(file.get(), &status) != 0) return ReadProblem::kReadFailed;
    if (!S_ISREG(status.st_mode)) return ReadProblem::kNotRegularFile;
    size = static_cast<std::uint64_t>(status.st_size);
    return size > max_bytes ? ReadProblem::kTooLarge : ReadProblem::kNone;
}

}  // namespace

FileContent ReadRegularFile(const std::string& path, std::uint64_t max_bytes) {
    FileDescriptor file;
    std::uint64_t size = 0;
    if (const ReadProblem problem = OpenRegularFile(path, max_bytes, file, size);
        problem != ReadProblem::kNone) {
        return {{}, problem};
    }

    FileContent content;
    // One byte more than the size, to see the end without another call; more if it grows,
    // up to one byte past the bound, which is enough to know it is too large.
    content.bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer means the file has grown. With a bound of 10 and a size of 4, the buffer
        // goes from 5 to 10 to 11 bytes; if the eleventh is filled too, the file is too large.
        if (filled == content.bytes.size()) {
            if (filled > max_bytes) return {{}, ReadProblem::kTooLarge};
            const std::uint64_t grown = std::min<std::uint64_t>(filled * 2, max_bytes + 1);
            content.bytes.resize(static_cast<std::size_t>(grown));
        }
        const ssize_t count =
            read(file.get(), content.bytes.data() + filled, content.bytes.size() - filled);
        // The buffer has room at this point, so 0 can only mean the end of the file, not a request
        // for no bytes.
        if (count == 0) break;
        if (count < 0) {
            // A signal arrived before anything was read; the same read is tried again.
            if (errno == EINTR) continue;
            return {{}, ReadProblem::kReadFailed};
        }
        filled += static_cast<std::size_t>(count);
    }
    if (filled > max_bytes) return {{}, ReadProblem::kTooLarge};
    // Drops the unused tail. A file that shrank after the size check simply gives fewer bytes.
    content.bytes.resize(filled);
    return content;
}

ReadProblem ReadRegularFileInBlocks(const std::string& path, std::uint64_t max_bytes,
                                    std::size_t block_bytes,
                                    const std::function<bool(std::string_view block)>& on_block) {
    FileDescriptor file;
    std::uint64_t size = 0;
    if (const ReadProblem problem = OpenRegularFile(path, max_bytes, file, size);
        problem != ReadProblem::kNone) {
        return problem;
    }
    // At least one byte, because a read into an empty buffer returns 0 and would pass for the end
    // of the file.
    std::string block(std::max<std::size_t>(block_bytes, 1), '\0');
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t count = read(file.get(), block.data(), block.size());
        if (count == 0) return ReadProblem::kNone;
        if (count < 0) {
            if (errno == EINTR) continue;
            return ReadProblem::kReadFailed;
        }
        total += static_cast<std::uint64_t>(count);
        // Tested before the block is handed on, so `on_block` never sees bytes past the bound:
        // with a bound of 10 and full blocks of 4, the third block brings the total to 12 and is
        // withheld.
        if (total > max_bytes) return ReadProblem::kTooLarge;  // it grew while being read
        // The next read overwrites this buffer, so `on_block` must copy what it wants to keep. A
        // block may be shorter than asked for.
        if (!on_block(std::string_view(block.data(), static_cast<std::size_t>(count)))) {
            return ReadProblem::kNone;
        }
    }
}

std::optional<std::string> ReadRegularFileBytes(const std::string& path, std::uint64_t max_bytes) {
    FileContent content = ReadRegularFile(path, max_bytes);
    if (!content.ok()) return std::nullopt;
    // A member of a local is not moved by a plain return; without std::move the whole content
    // would be copied.
    return std::move(content.bytes);
}

// The source is left empty so that only one object unmaps the pages. Their address does not
// change.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // `gone` takes over the old mapping and unmaps it at the end of this block. Without the
        // self test above, assigning an object to itself would lose its bytes.
        MappedFile gone(std::move(*this));
        start_ = std::exchange(other.start_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (start_ != nullptr) munmap(start_, size_);
}

MappedFile MappedFile::Map(const std::string& path, std::uint64_t max_bytes, ReadProblem& problem) {
    FileDescriptor file;
    std::uint64_t size = 0;
    problem = OpenRegularFile(path, max_bytes, file, size);
    // mmap refuses a length of 0, so an empty file returns here with kNone; `problem`, not the
    // missing bytes, tells it from a failure.
    if (problem != ReadProblem::kNone || size == 0) return {};
    // MAP_POPULATE: the pages the kernel holds are mapped in one call rather than a fault each.
    void* start = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ,
                       MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
    // mmap reports failure with MAP_FAILED, which is not null.
    if (start == MAP_FAILED) {
        problem = ReadProblem::kReadFailed;
        return {};
    }
    // The mapping stays valid without the descriptor, so only the address and length are kept.
    return {start, static_cast<std::size_t>(size)};
}

}  // namespace vellumark
