// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace vellumark {

// One line that redraws itself on a terminal: a bar, the count, the rate and the time left.
class TextProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    explicit TextProgressBar(std::ostream& terminal, Clock::time_point start = Clock::now());
    // Redraws at most ten times a second, and always for the last item.
    void Update(std::size_t done, std::size_t total, Clock::time_point now = Clock::now());
    // Redraws with a line the caller made; `last` always draws.
    void Show(const std::string& line, bool last, Clock::time_point now = Clock::now());
    // Seconds since the start.
    double Seconds(Clock::time_point now = Clock::now()) const;
    // Clears the line, so that what follows starts on a clean one.
    void Finish();

    // The line as it is drawn (without the carriage return).
    static std::string Render(std::size_t done, std::size_t total, double seconds);

private:
    std::ostream& terminal_;
    Clock::time_point start_;
    Clock::time_point last_draw_{};
    bool drawn_ = false;
};

}  // namespace vellumark
