// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vellumark::testing_support {

// Writes a JPEG of noise (so that it compresses like a photo) with the given EXIF orientation
// (1 writes none); a larger `noise_sigma` makes a larger file.
void WriteNoisyJpeg(const std::string& path, int width, int height, int orientation = 1,
                    int quality = 90, bool progressive = false, double noise_sigma = 40.0);
// Writes a small PNG, whatever the name says.
void WritePng(const std::string& path);
// Copies a JPEG's header with its frame size changed to `width` x `height`: a small file that
// claims a huge picture.
void WriteJpegClaimingSize(const std::string& source, const std::string& path, int width,
                           int height);
// Sets a file's modification time `seconds` from now (negative: in the past).
void SetModifiedTime(const std::string& path, long seconds);

}  // namespace vellumark::testing_support
