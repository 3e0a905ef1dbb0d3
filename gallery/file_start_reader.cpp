// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/file_start_reader.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace vellumark {
namespace {

// Each file takes two requests: open into a slot of the ring's own file table, and read. Opening
// into a slot closes the file the slot held, and the ring closes the last ones when it goes.
constexpr unsigned kRequestsAFile = 2;
constexpr unsigned kEntries = 256;
static_assert(FileStartReader::kBatch * kRequestsAFile <= kEntries);

enum class Step : std::uint64_t { kOpen, kRead };

std::uint64_t Tag(std::size_t file, Step step) {
    return (std::uint64_t{file} << 1) | static_cast<std::uint64_t>(step);
}

}  // namespace

struct FileStartReader::Ring {
    io_uring ring{};
    // Tearing down a ring that was never set up would close descriptor 0, which the zeroed
    // ring names.
    bool set_up = false;

    ~Ring() {
        if (set_up) io_uring_queue_exit(&ring);
    }
};

std::unique_ptr<FileStartReader> FileStartReader::Make() {
    auto ring = std::make_unique<Ring>();
    // Only this thread submits, and it collects the completions itself: the kernel then runs
    // their work when asked rather than interrupting the thread for it. Older kernels refuse
    // these flags, and take the ring without them.
    io_uring_params params{};
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    if (io_uring_queue_init_params(kEntries, &ring->ring, &params) < 0) {
        params = {};
        if (io_uring_queue_init_params(kEntries, &ring->ring, &params) < 0) return nullptr;
    }
    ring->set_up = true;
    // Files opened into the ring's own table never take a descriptor of the process: no other
    // thread can see them, and none leaks into a program started meanwhile.
    if (io_uring_register_files_sparse(&ring->ring, kBatch) < 0) return nullptr;
    return std::unique_ptr<FileStartReader>(new FileStartReader(std::move(ring)));
}

FileStartReader::FileStartReader(std::unique_ptr<Ring> ring)
    : ring_(std::move(ring)), windows_(new char[kBatch * kWindow]) {}

FileStartReader::~FileStartReader() {
    // Requests the kernel was still working on when waiting failed may write into the windows
    // until the ring is torn down, which the kernel finishes on its own time.
    if (broken_) static_cast<void>(windows_.release());
}

std::span<const std::optional<std::string_view>> FileStartReader::Read(
    std::span<const std::string> paths) {
    std::array<const char*, kBatch> texts{};
    const std::size_t count = std::min(paths.size(), kBatch);
    for (std::size_t i = 0; i < count; ++i)
        texts[i] = paths[i].c_str();
    return ReadPaths(std::span<const char* const>(texts.data(), count));
}

std::span<const std::optional<std::string_view>> FileStartReader::ReadPaths(
    std::span<const char* const> paths) {
    const std::size_t count = std::min(paths.size(), kBatch);
    for (std::size_t i = 0; i < count; ++i)
        answers_[i].reset();
    if (broken_) return std::span(answers_).first(count);
    io_uring& ring = ring_->ring;
    for (std::size_t i = 0; i < count; ++i) {
        const auto slot = static_cast<unsigned>(i);
        // The read is linked to the open: when the open fails the read is cancelled, rather
        // than reading the file the slot held before.
        io_uring_sqe* open = io_uring_get_sqe(&ring);
        io_uring_prep_openat_direct(open, AT_FDCWD, paths[i], O_RDONLY | O_NOCTTY | O_NONBLOCK, 0,
                                    slot);
        io_uring_sqe_set_data64(open, Tag(i, Step::kOpen));
        io_uring_sqe_set_flags(open, IOSQE_IO_LINK);
        // A read that would wait (pages not in memory) or that could (a pipe) fails rather than
        // holding the batch.
        io_uring_sqe* read = io_uring_get_sqe(&ring);
        io_uring_prep_read(read, static_cast<int>(slot), windows_.get() + i * kWindow, kWindow, 0);
        read->rw_flags = RWF_NOWAIT;
        io_uring_sqe_set_data64(read, Tag(i, Step::kRead));
        io_uring_sqe_set_flags(read, IOSQE_FIXED_FILE);
    }
    // Every request completes, cancelled ones too: the windows are not touched once all have.
    unsigned pending = static_cast<unsigned>(count) * kRequestsAFile;
    while (pending > 0) {
        const int submitted = io_uring_submit_and_wait(&ring, 1);
        if (submitted < 0 && submitted != -EINTR && submitted != -EAGAIN && submitted != -EBUSY) {
            // Not seen with a ring this size; what was not read is read the ordinary way.
            broken_ = true;
            break;
        }
        unsigned seen = 0;
        unsigned head = 0;
        io_uring_cqe* cqe = nullptr;
        io_uring_for_each_cqe(&ring, head, cqe) {
            ++seen;
            const std::uint64_t tag = io_uring_cqe_get_data64(cqe);
            const std::size_t file = tag >> 1;
            if (static_cast<Step>(tag & 1) == Step::kRead && cqe->res >= 0 && file < count) {
                answers_[file] = std::string_view(windows_.get() + file * kWindow,
                                                  static_cast<std::size_t>(cqe->res));
            }
        }
        io_uring_cq_advance(&ring, seen);
        pending -= std::min(pending, seen);
    }
    return std::span(answers_).first(count);
}

}  // namespace vellumark
