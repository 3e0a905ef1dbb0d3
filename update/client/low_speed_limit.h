// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vellumark::update {

// A download that crawls fails, in the manner of curl's --speed-limit/--speed-time: each pause
// of the server is bounded by the read time-out, but a server that sends a byte just before
// every time-out would otherwise hold a download for months. Time is divided into windows of
// `window`; a window that ends with fewer than `min_bytes_per_second` times its length in
// seconds received fails the transfer.
class LowSpeedLimit {
public:
    using Clock = std::chrono::steady_clock;

    // A rate of 0 or less never fails.
    LowSpeedLimit(std::int64_t min_bytes_per_second, std::chrono::milliseconds window,
                  Clock::time_point start);

    // Notes that `bytes` more arrived by `now`; false once a whole window has passed below the
    // minimum rate.
    bool Note(std::size_t bytes, Clock::time_point now);

private:
    std::int64_t min_bytes_per_second_;
    std::chrono::milliseconds window_;
    Clock::time_point window_start_;
    std::int64_t bytes_in_window_ = 0;
};

}  // namespace vellumark::update
