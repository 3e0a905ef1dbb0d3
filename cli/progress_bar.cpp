// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_bar.h"

#include <algorithm>

#include "thumbnails/thumbnail_run_texts.h"

namespace vellumark {

TextProgressBar::TextProgressBar(std::ostream& terminal, Clock::time_point start)
    : terminal_(terminal), start_(start) {}

std::string TextProgressBar::Render(std::size_t done, std::size_t total, double seconds) {
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total == 0 ? kWidth : std::min(kWidth, done * kWidth / total);
    std::string line = "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] ";
    line += std::to_string(done) + "/" + std::to_string(total);
    if (const std::string rate = RateAndTimeLeftText(done, total, seconds); !rate.empty())
        line += "  " + rate;
    return line;
}

void TextProgressBar::Update(std::size_t done, std::size_t total, Clock::time_point now) {
    if (drawn_ && done < total && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // "\x1b[K" clears what a longer earlier line left at the end.
    terminal_ << '\r' << Render(done, total, seconds) << "\x1b[K" << std::flush;
}

void TextProgressBar::Finish() {
    if (drawn_) terminal_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
}

}  // namespace vellumark
