// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/jpeg_scan_count.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace vellumark {

// Counts the scans of a JPEG by stepping through its markers with a state machine. Feed keeps its
// place in the members, so a marker or length split between two buffers is still read whole,
// provided the pieces arrive in file order. CountJpegScans supplies them from a file until the
// counter has ended, the limit is passed or no more bytes come.
void JpegScanCounter::Feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && state_ != State::kEnded) {
        if (state_ == State::kSeekMarker) {
            // Most bytes of a file are compressed data: find the next 0xFF in one go.
            const void* found = std::memchr(bytes.data() + at, 0xFF, bytes.size() - at);
            // The state stays kSeekMarker, so the next call goes on searching.
            if (found == nullptr) return;
            // Steps past the 0xFF. If it was the buffer's last byte, its code is the first byte of
            // the next call.
            at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) + 1;
            state_ = State::kMarkerCode;
            continue;
        }
        if (state_ == State::kSkipSegment) {
            const std::size_t skipped = std::min<std::size_t>(left_in_segment_, bytes.size() - at);
            at += skipped;
            left_in_segment_ -= static_cast<unsigned>(skipped);
            if (left_in_segment_ == 0) state_ = State::kSeekMarker;
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        switch (state_) {
            case State::kStartFF:
                state_ = byte == 0xFF ? State::kStartD8 : State::kEnded;
                break;
            case State::kStartD8:
                state_ = byte == 0xD8 ? State::kSeekMarker : State::kEnded;
                break;
            case State::kMarkerCode:
                if (byte == 0xFF) break;  // fill bytes before a marker
                if (byte == 0xD9) {
                    state_ = State::kEnded;
                } else if (byte == 0x00 || byte == 0x01 || (byte >= 0xD0 && byte <= 0xD8)) {
                    // A stuffed 0xFF in compressed data, or a marker without a length.
                    state_ = State::kSeekMarker;
                } else {
                    marker_ = byte;
                    state_ = State::kLengthHigh;
                }
                break;
            case State::kLengthHigh:
                // The length is big-endian: 0x01 then 0x0C gives 256 + 12 = 268.
                length_ = unsigned{byte} << 8;
                state_ = State::kLengthLow;
                break;
            case State::kLengthLow:
                length_ |= byte;
                if (length_ < 2) {  // a decoder gives up here
                    state_ = State::kEnded;
                    break;
                }
                // A scan counts as soon as its header's length is read, even if the file breaks
                // off after that.
                if (marker_ == 0xDA) ++scans_;
                // The length includes its own two bytes, so 12 leaves 10 to skip.
                left_in_segment_ = length_ - 2;
                state_ = left_in_segment_ > 0 ? State::kSkipSegment : State::kSeekMarker;
                break;
            case State::kSeekMarker:
            case State::kSkipSegment:
            case State::kEnded:
                break;
        }
    }
}

int CountJpegScans(const std::string& path, int stop_above) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 0;
    JpegScanCounter counter;
    std::array<char, std::size_t{64} * 1024> buffer;
    // The limit is checked between buffers only, so the result can exceed `stop_above` by more
    // than one.
    while (!counter.ended() && counter.scans() <= stop_above) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // A truncated file ends here with the scans counted so far.
        if (got <= 0) break;
        counter.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    close(fd);
    return counter.scans();
}

}  // namespace vellumark
