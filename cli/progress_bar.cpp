// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_bar.h"

#include <algorithm>

#include "thumbnails/thumbnail_run_texts.h"

namespace vellumark {

// Draws progress by rewriting a single terminal line. Update formats the counts with Render and
// hands the text to Show, which returns to the first column, prints and flushes. Both drop calls
// within 100 ms of last_draw_ unless the work is complete, and Finish wipes the line and lets the
// next draw through at once.
TextProgressBar::TextProgressBar(std::ostream& terminal, Clock::time_point start)
    : terminal_(terminal), start_(start) {}

std::string TextProgressBar::Render(std::size_t done, std::size_t total, double seconds) {
    constexpr std::size_t kWidth = 30;
    // A total of zero gives a full bar; 7 of 20 gives 7 * 30 / 20 = 10 marks. The cap keeps kWidth
    // - filled from wrapping around.
    const std::size_t filled = total == 0 ? kWidth : std::min(kWidth, done * kWidth / total);
    std::string line = "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] ";
    line += std::to_string(done) + "/" + std::to_string(total);
    if (const std::string rate = RateAndTimeLeftText(done, total, seconds); !rate.empty())
        line += "  " + rate;
    return line;
}

void TextProgressBar::Update(std::size_t done, std::size_t total, Clock::time_point now) {
    if (drawn_ && done < total && now - last_draw_ < std::chrono::milliseconds(100)) return;
    Show(Render(done, total, Seconds(now)), true, now);
}

void TextProgressBar::Show(const std::string& line, bool last, Clock::time_point now) {
    if (drawn_ && !last && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    drawn_ = true;
    // "\x1b[K" clears what a longer earlier line left at the end.
    terminal_ << '\r' << line << "\x1b[K" << std::flush;
}

double TextProgressBar::Seconds(Clock::time_point now) const {
    return std::chrono::duration<double>(now - start_).count();
}

void TextProgressBar::Finish() {
    if (drawn_) terminal_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
}

}  // namespace vellumark
