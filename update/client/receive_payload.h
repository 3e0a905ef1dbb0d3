// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

#include "update/client/destination.h"
#include "update/client/reply_stream.h"

namespace vellumark::update {

// Told the running total of payload bytes written to the destination, after each block.
using ProgressStep = std::function<void(std::int64_t bytes_written)>;

// Moves the next `size` payload bytes from `replies` into `destination`: claims `size` bytes
// first, writes the bytes already received, then blocks of at most kPayloadBlockBytes, calling
// `progress` (when set) after each block. However it ends, the destination is cut back to the
// bytes written. Nothing is read when `size` is 0 or negative, and never more than `size` bytes.
// Returns false when the space cannot be claimed, a write or the cut fails, the server pauses
// too long or the connection ends early (the bytes of the unfinished block that arrived are
// written first), or `progress` throws.
bool ReceivePayload(ReplyStream& replies, Destination& destination, std::int32_t size,
                    const ProgressStep& progress);

}  // namespace vellumark::update
