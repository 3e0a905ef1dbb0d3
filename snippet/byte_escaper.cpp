#include "snippet/byte_escaper.h"

#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellumark {

ByteEscaper::ByteEscaper(const ByteRule& rule) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        Set(c, rule(c));
    }
    PrepareWideScan();
}

void ByteEscaper::Set(unsigned char byte, std::string_view replacement) {
    Replacement& entry = replacement_[byte];
    if (replacement.size() > sizeof entry.bytes) {
        throw std::length_error("ByteEscaper: replacement too long");
    }
    std::memcpy(entry.bytes, replacement.data(), replacement.size());
    entry.size = static_cast<std::uint8_t>(replacement.size());
    unchanged_[byte] =
        replacement.size() == 1 && static_cast<unsigned char>(replacement[0]) == byte;
}

ByteEscaper ByteEscaper::Then(const ByteEscaper& outer) const {
    ByteEscaper composed;
    for (int byte = 0; byte < 256; ++byte) {
        const Replacement& inner = replacement_[byte];
        composed.Set(static_cast<unsigned char>(byte),
                     outer.Escape(std::string_view(inner.bytes, inner.size)));
    }
    composed.PrepareWideScan();
    return composed;
}

void ByteEscaper::PrepareWideScan() {
    const auto is_control = [](int byte) { return byte < 0x20 || byte == 0x7F; };
    controls_replaced_ = !unchanged_[0];
    wide_scan_ = true;
    wide_scan_byte_count_ = 0;
    for (int byte = 0; byte < 256 && wide_scan_; ++byte) {
        const bool replaced = !unchanged_[byte];
        if (is_control(byte)) {
            wide_scan_ = replaced == controls_replaced_;
        } else if (byte >= 0x80) {
            wide_scan_ = !replaced;
        } else if (replaced) {
            wide_scan_ = wide_scan_byte_count_ < kMostWideScanBytes;
            if (wide_scan_) wide_scan_bytes_[wide_scan_byte_count_++] = static_cast<char>(byte);
        }
    }
#if defined(__SSE2__)
    for (std::size_t i = 0; i < wide_scan_byte_count_; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(wide_scan_vectors_[i].data()),
                        _mm_set1_epi8(wide_scan_bytes_[i]));
    }
#endif
}

#if defined(__SSE2__)
namespace {

// Marks the bytes of one 16-byte block that the wide scan looks for.
__m128i WideScanHits(__m128i bytes, bool controls_replaced, bool non_ascii, const __m128i* wanted,
                     std::size_t wanted_count) {
    // Only the top bit of each byte counts, and a byte from 128 up has it set already.
    __m128i hits = non_ascii ? bytes : _mm_setzero_si128();
    if (controls_replaced) {
        // Unsigned "byte <= 0x1F": the smaller of the two is the byte itself.
        const __m128i last_control = _mm_set1_epi8(0x1F);
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control), bytes));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
    }
    for (std::size_t i = 0; i < wanted_count; ++i) {
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, wanted[i]));
    }
    return hits;
}

}  // namespace
#endif

const char* ByteEscaper::SkipUnchanged(const char* next, const char* end,
                                       bool stop_at_non_ascii) const {
#if defined(__SSE2__)
    if (wide_scan_ && end - next >= 16) {
        const __m128i* wanted = reinterpret_cast<const __m128i*>(wide_scan_vectors_.data());
        const auto first_hit = [&](const char* block) -> const char* {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
            const int mask = _mm_movemask_epi8(WideScanHits(
                bytes, controls_replaced_, stop_at_non_ascii, wanted, wide_scan_byte_count_));
            return mask == 0 ? nullptr : block + __builtin_ctz(static_cast<unsigned>(mask));
        };
        for (; end - next >= 16; next += 16) {
            if (const char* hit = first_hit(next)) return hit;
        }
        // The last, partial block is read as the 16 bytes before the end; the bytes it shares
        // with the block before were clean.
        if (next == end) return end;
        const char* hit = first_hit(end - 16);
        return hit == nullptr ? end : hit;
    }
#endif
    while (next != end && unchanged_[static_cast<unsigned char>(*next)] &&
           !(stop_at_non_ascii && static_cast<unsigned char>(*next) >= 0x80)) {
        ++next;
    }
    return next;
}

std::size_t ByteEscaper::UnchangedAsciiPrefix(std::string_view text) const {
    const char* const end = text.data() + text.size();
    return static_cast<std::size_t>(SkipUnchanged(text.data(), end, true) - text.data());
}

void ByteEscaper::Append(std::string& out, std::string_view text) const {
    const char* next = text.data();
    const char* const end = next + text.size();
    while (next != end) {
        const char* const run = next;
        next = SkipUnchanged(next, end);
        out.append(run, static_cast<std::size_t>(next - run));
        if (next == end) break;
        const Replacement& replacement = replacement_[static_cast<unsigned char>(*next++)];
        out.append(replacement.bytes, replacement.size);
    }
}

std::string ByteEscaper::Escape(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    Append(out, text);
    return out;
}

}  // namespace vellumark
