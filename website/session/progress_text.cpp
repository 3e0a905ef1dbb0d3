// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/progress_text.h"

#include "website/model/publish_plan.h"

namespace vellumark::website {

// Builds the progress line from the counts, adding the average rate since the start and the time
// left.
std::string ProgressText(const SendProgress& progress, double seconds) {
    std::string text = std::to_string(progress.files_done) + "/" +
                       std::to_string(progress.files_total) + " files, " +
                       SizeText(progress.bytes_done) + " of " + SizeText(progress.bytes_total);
    // Both must be above zero, as the rate divides by the seconds and the time left divides by the
    // rate.
    if (seconds > 0 && progress.bytes_done > 0) {
        const double rate = static_cast<double>(progress.bytes_done) / seconds;
        text += ", " + SizeText(static_cast<std::uint64_t>(rate)) + "/s";
        if (progress.bytes_done < progress.bytes_total) {
            // After 600 of 1,000 bytes in 6 seconds the rate is 100, so 4 seconds remain: "0:04".
            const auto left = static_cast<long>(
                static_cast<double>(progress.bytes_total - progress.bytes_done) / rate);
            text += ", " + std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") +
                    std::to_string(left % 60) + " left";
        }
    }
    return text;
}

}  // namespace vellumark::website
