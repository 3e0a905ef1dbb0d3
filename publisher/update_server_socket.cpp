// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/update_server_socket.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellumark::update {

// Thin wrappers over socket calls on a descriptor the caller passes in, with no state kept between
// them. Here a refused send size leaves the receive size untried.
bool FixBufferSizes(int fd, int send_bytes, int receive_bytes) {
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_bytes, sizeof send_bytes) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_bytes, sizeof receive_bytes) == 0;
}

std::optional<std::uint64_t> UnacknowledgedBytes(int fd) {
    int count = 0;
    if (::ioctl(fd, SIOCOUTQ, &count) != 0 || count < 0) return std::nullopt;
    return static_cast<std::uint64_t>(count);
}

void ResetAndClose(int fd) {
    // Lingering switched on with a timeout of zero seconds turns the close into a reset.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

}  // namespace vellumark::update
