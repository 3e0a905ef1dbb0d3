// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a thumbnail run's progress and outcome read, the same in the window and on a terminal.

#include <cstddef>
#include <string>

#include "thumbnails/make_thumbnails.h"

namespace vellumark {

// The rate so far and the time the rest needs at that rate, `done` of `total` pictures after
// `seconds`: "2.5/s  0:02 left", or only "2.5/s" once none is left. Empty while there is no
// rate yet (nothing done, or no time passed).
std::string RateAndTimeLeftText(std::size_t done, std::size_t total, double seconds);

// What a run made, kept and failed: "made 2, kept 1, failed 0", with ", without a picture N"
// when thumbnails were found without their picture, or ", pruned N" when `pruning` deleted them.
std::string RunSummaryText(const ThumbnailReport& report, bool pruning);

}  // namespace vellumark
