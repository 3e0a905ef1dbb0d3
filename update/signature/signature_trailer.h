// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The trailer that carries an installer's signature at the end of the installer itself: the
// signature file's text, its length as 4 bytes big-endian, then kTrailerMarker. Read from the end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumark::update {

inline constexpr std::string_view kTrailerMarker = "~Minisign signature appended~\n";
inline constexpr std::size_t kTrailerLengthBytes = 4;
// Longest signature text a trailer may hold; a real one takes well under 400 bytes.
inline constexpr std::size_t kMaxSignatureTextBytes = 1024;
// Most bytes at the end of a file that can belong to its trailer.
inline constexpr std::size_t kMaxTrailerBytes =
    kMaxSignatureTextBytes + kTrailerLengthBytes + kTrailerMarker.size();

enum class TrailerStatus {
    kFound,
    kAbsent,     // the file does not end with the marker
    kMalformed,  // it does, but the length before the marker is 0, too big, or beyond the file
};

struct Trailer {
    TrailerStatus status = TrailerStatus::kAbsent;
    std::int64_t signed_length = 0;  // bytes before the trailer: what the signature covers
    std::string signature_text;
};

// The trailer of a file `file_length` bytes long whose last bytes are `tail` (the whole file,
// or at least its last kMaxTrailerBytes).
Trailer FindTrailer(std::string_view tail, std::int64_t file_length);

// The trailer to append for `signature_text` (at most kMaxSignatureTextBytes long).
std::string MakeTrailer(std::string_view signature_text);

}  // namespace vellumark::update
