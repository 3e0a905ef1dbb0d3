// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the server asks of a connection's socket, and does to it, beyond sending and receiving:
// the kernel memory a connection may take, and how much of its reply the client has taken.

#include <cstdint>
#include <optional>

namespace vellumark::update {

// Fixes the kernel's send and receive buffers of `fd` at about these sizes, so that they no
// longer grow with the connection. Set on a listening socket, the connections accepted from it
// take them over. False when the system refused.
bool FixBufferSizes(int fd, int send_bytes, int receive_bytes);

// Bytes handed to the kernel on `fd` (a FIN counting one) that the client has not acknowledged
// yet; nothing when the socket cannot tell.
std::optional<std::uint64_t> UnacknowledgedBytes(int fd);

// Closes `fd` with a reset instead of an orderly end: the kernel drops what it still held to send
// at once, where a plain close would keep it, and its memory, until the client takes it or
// minutes of retries run out.
void ResetAndClose(int fd);

}  // namespace vellumark::update
