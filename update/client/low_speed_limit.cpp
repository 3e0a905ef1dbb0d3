// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/client/low_speed_limit.h"

namespace vellumark::update {

// Notes are expected in time order from `start`. Nothing runs between them, so a window is judged
// only by the first Note at or after its end.
LowSpeedLimit::LowSpeedLimit(std::int64_t min_bytes_per_second, std::chrono::milliseconds window,
                             Clock::time_point start)
    : min_bytes_per_second_(min_bytes_per_second), window_(window), window_start_(start) {}

bool LowSpeedLimit::Note(std::size_t bytes, Clock::time_point now) {
    if (min_bytes_per_second_ <= 0) return true;
    bytes_in_window_ += static_cast<std::int64_t>(bytes);
    const auto elapsed = now - window_start_;
    if (elapsed < window_) return true;
    // The rate over the window that just ended, in whole bytes: count * 1000 / milliseconds.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Multiplying both sides avoids rounding a rate: at 100 bytes a second, a window that ran
    // 31,000 ms needs 3,100 bytes, and 3,099 fail.
    if (bytes_in_window_ * 1000 < min_bytes_per_second_ * milliseconds) return false;
    window_start_ = now;
    bytes_in_window_ = 0;
    return true;
}

}  // namespace vellumark::update
