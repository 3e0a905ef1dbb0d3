// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature/signature_trailer.h"

#include <stdexcept>

namespace vellumark::update {

// Finds the signature trailer at the end of a file and builds one to append. FindTrailer works
// backwards from the marker to the length to the text, and its status goes from absent to
// malformed to found as the checks pass. MakeTrailer writes the same layout under the same size
// limit.
Trailer FindTrailer(std::string_view tail, std::int64_t file_length) {
    constexpr std::size_t kFixedBytes = kTrailerLengthBytes + kTrailerMarker.size();
    Trailer trailer;
    if (tail.size() < kFixedBytes || !tail.ends_with(kTrailerMarker)) return trailer;

    trailer.status = TrailerStatus::kMalformed;
    const std::string_view length_bytes = tail.substr(tail.size() - kFixedBytes, 4);
    std::uint32_t text_length = 0;
    for (const char byte : length_bytes)
        text_length = (text_length << 8) | static_cast<unsigned char>(byte);
    // The size check above keeps this subtraction from wrapping below zero.
    if (text_length == 0 || text_length > kMaxSignatureTextBytes ||
        text_length > tail.size() - kFixedBytes) {
        return trailer;
    }
    trailer.status = TrailerStatus::kFound;
    trailer.signature_text =
        std::string(tail.substr(tail.size() - kFixedBytes - text_length, text_length));
    // With a 300-byte text the trailer takes 300 + 4 + 30 = 334 bytes, so a 1000-byte file has 666
    // signed bytes.
    trailer.signed_length = file_length - static_cast<std::int64_t>(kFixedBytes + text_length);
    return trailer;
}

std::string MakeTrailer(std::string_view signature_text) {
    if (signature_text.empty() || signature_text.size() > kMaxSignatureTextBytes) {
        throw std::invalid_argument("a signature text must hold 1 to 1024 bytes");
    }
    const auto length = static_cast<std::uint32_t>(signature_text.size());
    std::string trailer(signature_text);
    // Most significant byte first: 300 is written as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        trailer += static_cast<char>((length >> shift) & 0xFF);
    trailer += kTrailerMarker;
    return trailer;
}

}  // namespace vellumark::update
