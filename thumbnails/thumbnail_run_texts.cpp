// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_run_texts.h"

#include <cmath>
#include <cstdio>

namespace vellumark {

// Formats a run's counters into short lines of text, keeping no state between calls.
std::string RateAndTimeLeftText(std::size_t done, std::size_t total, double seconds) {
    if (seconds <= 0 || done == 0) return {};
    const double rate = static_cast<double>(done) / seconds;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f/s", rate);
    std::string line = text;
    // Also guards the unsigned subtraction below, which would wrap to a huge number if `done`
    // passed `total`.
    if (done < total) {
        // 5 of 10 done in 2 seconds is 2.5/s, so 5 / 2.5 gives "0:02". Minutes are not carried
        // into hours: 3700 seconds read "61:40".
        const long left = std::lround(static_cast<double>(total - done) / rate);
        std::snprintf(text, sizeof text, "  %ld:%02ld left", left / 60, left % 60);
        line += text;
    }
    return line;
}

std::string RunSummaryText(const ThumbnailReport& report, bool pruning) {
    std::string text = "made " + std::to_string(report.made) + ", kept " +
                       std::to_string(report.kept) + ", failed " +
                       std::to_string(report.failed.size());
    // The clause depends on `stale`, so a pruning run that deleted none of them still says "pruned
    // 0".
    if (!report.stale.empty()) {
        text += pruning ? ", pruned " + std::to_string(report.pruned)
                        : ", without a picture " + std::to_string(report.stale.size());
    }
    return text;
}

}  // namespace vellumark
