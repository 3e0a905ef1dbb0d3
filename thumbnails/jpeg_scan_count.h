// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vellumark {

// Counts the scans of a JPEG file as a decoder meets them, from its markers alone: segments are
// skipped by their length, the compressed data after a scan header by looking for the next
// marker, and counting ends at the end of image. Nothing is decoded, so a file crafted to cost
// a decoder minutes costs a single read here.
class JpegScanCounter {
public:
    // Takes the next bytes of the file.
    void Feed(std::string_view bytes);
    // Start-of-scan markers met so far.
    int scans() const { return scans_; }
    // The end of image was met, or the bytes do not start like a JPEG file: more changes nothing.
    bool ended() const { return state_ == State::kEnded; }

private:
    enum class State {
        kStartFF,
        kStartD8,
        kSeekMarker,  // inside compressed data, or garbage a decoder would skip
        kMarkerCode,
        kLengthHigh,
        kLengthLow,
        kSkipSegment,
        kEnded,
    };

    State state_ = State::kStartFF;
    int scans_ = 0;
    unsigned char marker_ = 0;
    unsigned length_ = 0;
    unsigned left_in_segment_ = 0;
};

// The scans of the JPEG file at `path`, read up to the end of image; reading stops early once
// more than `stop_above` were counted. 0 when the file cannot be read.
int CountJpegScans(const std::string& path, int stop_above);

}  // namespace vellumark
