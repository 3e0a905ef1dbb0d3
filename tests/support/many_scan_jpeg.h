// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vellumark::testing_support {

// The most scans WriteManyScanJpeg can write.
inline constexpr int kMostValidScans = 1 + 63 * 11;

// Writes a grey progressive JPEG of `width` x `height` in `scans` scans (2 to kMostValidScans):
// one for the DC coefficients, then one per AC coefficient and bit, each a valid refinement of
// the ones before. Every scan is a pass over the whole picture for the decoder, yet codes no
// more than "no change in the next N blocks": a few bytes each, written in no time.
void WriteManyScanJpeg(const std::string& path, int width, int height, int scans);

}  // namespace vellumark::testing_support
