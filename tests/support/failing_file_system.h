// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Checks run in a child process whose file system calls fail as on a machine the tests cannot
// otherwise stand in for: a file system without unnamed temporary files, a disk that takes no
// more bytes or cannot be read, a kernel that refuses io_uring.

#include <cstdint>
#include <functional>

namespace vellumark::testing_support {

struct FileSystemFailures {
    // open() with O_TMPFILE fails with EOPNOTSUPP, as on file systems that have none.
    bool no_unnamed_files = false;
    // Writes past this many bytes of a file fail with EFBIG (0: no limit).
    std::uint64_t largest_file = 0;
    // io_uring_setup() fails with EPERM, as under container runtimes' seccomp filters.
    bool no_io_uring = false;
    // pread() fails with EIO, as on a disk with a bad block.
    bool failing_positioned_reads = false;
};

// Runs `check` in a child process under `failures` and returns what it returned (false when the
// child could not set them up or did not end normally).
bool HoldsWhenFilesFail(const FileSystemFailures& failures, const std::function<bool()>& check);

}  // namespace vellumark::testing_support
