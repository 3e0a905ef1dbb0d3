// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vellumark {

// Drops the bytes each write accepted and repeats until none are left. After false, some bytes may
// already be written; empty input succeeds without a call.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace vellumark
