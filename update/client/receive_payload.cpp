// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/client/receive_payload.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

// Writes one block and adds what reached the destination to `written`; false on a failure.
bool WriteBlock(Destination& destination, std::span<const char> block, std::int64_t& written) {
    const WriteResult result = destination.Write(block);
    // Bytes that went in before a failure count too, since the final cut keeps them. The min holds
    // the total to what was handed over, so a destination that claims more cannot make that cut
    // lengthen it.
    written += static_cast<std::int64_t>(std::min(result.written, block.size()));
    return result.ok;
}

bool ReceiveBlocks(ReplyStream& replies, Destination& destination, std::int64_t size,
                   const ProgressStep& progress, std::int64_t& written) {
    if (!destination.Extend(size)) return false;
    std::int64_t received = 0;

    // Reading the size line may have pulled in the first payload bytes as well. They must go out
    // before the first Fill, which reads from the socket and bypasses that buffer, or the payload
    // would lose its beginning.
    const std::string_view early = replies.TakeReceived(static_cast<std::size_t>(size));
    if (!early.empty()) {
        received += static_cast<std::int64_t>(early.size());
        if (!WriteBlock(destination, early, written)) return false;
        if (progress) progress(written);
    }

    // With a size of 1,000 and 300 early bytes, this holds at most 700. It is empty when the early
    // bytes were the whole payload, and the loop is then skipped.
    std::vector<char> block(static_cast<std::size_t>(
        std::min<std::int64_t>(size - received, static_cast<std::int64_t>(kPayloadBlockBytes))));
    // The loop counts bytes received, not written, so a write that falls short without failing
    // never makes it read past the payload.
    while (received < size) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(size - received, static_cast<std::int64_t>(block.size())));
        const FillResult filled = replies.Fill(std::span<char>(block.data(), wanted));
        received += static_cast<std::int64_t>(filled.count);
        const bool wrote = WriteBlock(destination, {block.data(), filled.count}, written);
        if (!filled.complete || !wrote) return false;
        if (progress) progress(written);
    }
    return true;
}

}  // namespace

bool ReceivePayload(ReplyStream& replies, Destination& destination, std::int32_t size,
                    const ProgressStep& progress) {
    std::int64_t written = 0;
    bool complete = true;
    if (size > 0) {
        try {
            complete = ReceiveBlocks(replies, destination, size, progress, written);
        } catch (...) {
            // A throwing progress step (or no memory for the block) fails the transfer like any
            // other failure: the destination is still cut back below.
            complete = false;
        }
    }
    // Extend made the destination its full size, so a transfer that stops early must be cut: 600
    // bytes written of 1,000 leave 600. A size of 0 or less comes straight here and empties it.
    const bool cut = destination.Truncate(written);
    return complete && cut;
}

}  // namespace vellumark::update
