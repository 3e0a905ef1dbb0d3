// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a downloaded payload goes. The client writes through this interface only, so that tests
// can put a destination in its place that fills up or fails on purpose.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vellumark::update {

struct WriteResult {
    std::size_t written = 0;  // bytes that reached the destination, even when `ok` is false
    bool ok = true;           // false when the write failed (a full disk, say)
};

class Destination {
public:
    virtual ~Destination() = default;

    // Makes the destination `length` bytes long and claims the space for them; false when it
    // cannot. Writing still starts at the beginning.
    virtual bool Extend(std::int64_t length) = 0;
    // Writes `bytes` after the bytes written before. `written` may fall short without a failure.
    virtual WriteResult Write(std::span<const char> bytes) = 0;
    // The destination's current length in bytes; nothing when it cannot be told.
    virtual std::optional<std::int64_t> Length() = 0;
    // Cuts the destination back to `length` bytes; false when it cannot.
    virtual bool Truncate(std::int64_t length) = 0;
    // Closes the destination; it keeps what was written. Closing twice is harmless.
    virtual void Close() = 0;
};

}  // namespace vellumark::update
