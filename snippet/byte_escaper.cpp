// SPDX-License-Identifier: GPL-3.0-or-later
#include "snippet/byte_escaper.h"

#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace vellumark {

// Replaces bytes of a text by way of a 256-entry table, filled by asking the rule once for each
// byte value. Set() records the replacement and whether it leaves the byte as it is;
// PrepareWideScan() derives the block scan's table from those marks, so it has to run after the
// last Set(). Append() then alternates between copying a run found by SkipUnchanged() and adding
// one replacement. Where the processor has SSSE3, runs are searched 16 bytes at a time, otherwise
// byte by byte.
ByteEscaper::ByteEscaper(const ByteRule& rule) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        Set(c, rule(c));
    }
    PrepareWideScan();
}

void ByteEscaper::Set(unsigned char byte, std::string_view replacement) {
    Replacement& entry = replacement_[byte];
    // Replacements are stored inside the table entry, so their length is bounded by its array; a
    // longer one throws before the entry is changed.
    if (replacement.size() > sizeof entry.bytes) {
        throw std::length_error("ByteEscaper: replacement too long");
    }
    std::memcpy(entry.bytes, replacement.data(), replacement.size());
    entry.size = static_cast<std::uint8_t>(replacement.size());
    // Only a single byte equal to the original counts as unchanged. An empty replacement drops the
    // byte and must therefore stop the scan.
    unchanged_[byte] =
        replacement.size() == 1 && static_cast<unsigned char>(replacement[0]) == byte;
}

// Applies this escaper first and `outer` to its result, folded into one table. If this one turns &
// into "&amp;" and `outer` turns & into "%26", the entry for & becomes "%26amp;". A combined
// replacement that outgrows an entry throws std::length_error from Set().
ByteEscaper ByteEscaper::Then(const ByteEscaper& outer) const {
    ByteEscaper composed;
    for (int byte = 0; byte < 256; ++byte) {
        const Replacement& inner = replacement_[static_cast<std::size_t>(byte)];
        composed.Set(static_cast<unsigned char>(byte),
                     outer.Escape(std::string_view(inner.bytes, inner.size)));
    }
    composed.PrepareWideScan();
    return composed;
}

void ByteEscaper::PrepareWideScan() {
    wide_scan_ = true;
    low_nibble_bits_.fill(0);
    for (int byte = 0; byte < 256; ++byte) {
        if (unchanged_[static_cast<std::size_t>(byte)]) continue;
        if (byte >= 0x80) {
            // The block scan has no bit for high halves 8 to 15, so one replaced byte from 128 up
            // forces the byte loop for the whole escaper.
            wide_scan_ = false;
        } else {
            // The low half picks the entry and the high half the bit: '<' is 0x3C, so it sets bit
            // 3 (value 8) in entry 12.
            low_nibble_bits_[byte & 0x0F] |= static_cast<std::uint8_t>(1U << (byte >> 4));
        }
    }
#if defined(__x86_64__) || defined(__i386__)
    // The scan functions are compiled for SSSE3 whatever the build targets, so the processor must
    // be asked before they are called.
    wide_scan_ = wide_scan_ && __builtin_cpu_supports("ssse3");
#else
    wide_scan_ = false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Marks the bytes of one 16-byte block that are replaced: each byte's low half picks a set of
// high halves from `low_table`, its high half one bit from `high_table` (none from 128 up).
__attribute__((target("ssse3"))) unsigned WideScanHits(__m128i bytes, __m128i low_table,
                                                       __m128i high_table, bool stop_at_non_ascii) {
    const __m128i low_half = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
    // The shift works on 16-bit lanes and pulls in bits of the neighbouring byte; the mask removes
    // them.
    const __m128i high_half = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
    // A byte is replaced exactly when both lookups share a bit. For '<', entry 12 of the low table
    // and entry 3 of the high table both hold 8.
    const __m128i both = _mm_and_si128(_mm_shuffle_epi8(low_table, low_half),
                                       _mm_shuffle_epi8(high_table, high_half));
    const auto clean =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128())));
    unsigned hits = ~clean & 0xFFFFU;
    // The top bit of each byte is the mark of a byte from 128 up.
    if (stop_at_non_ascii) hits |= static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return hits;
}

// The wide scan of SkipUnchanged; `end - next` is at least 16.
__attribute__((target("ssse3"))) const char* WideScan(const char* next, const char* end,
                                                      const std::uint8_t* low_nibble_bits,
                                                      bool stop_at_non_ascii) {
    // This is an aligned load: the table's address must be a multiple of 16.
    const __m128i low_table = _mm_load_si128(reinterpret_cast<const __m128i*>(low_nibble_bits));
    // Entry h holds 1 << h for h from 0 to 7, the same bit that PrepareWideScan() sets.
    const __m128i high_table =
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, static_cast<char>(0x80), 0, 0, 0, 0, 0, 0, 0, 0);
    for (; end - next >= 16; next += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        const unsigned hits = WideScanHits(bytes, low_table, high_table, stop_at_non_ascii);
        // The lowest set bit is the earliest byte of the block. The zero test has to come first,
        // as __builtin_ctz(0) is undefined.
        if (hits != 0) return next + __builtin_ctz(hits);
    }
    // The last, partial block is read as the 16 bytes before the end; the bytes it shares with
    // the block before were clean.
    if (next == end) return end;
    // With 20 bytes the loop covers 0 to 15 and this reads 4 to 19; a hit at bit 12 is then byte
    // 16. The minimum length of 16 keeps the read inside the text.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const unsigned hits = WideScanHits(bytes, low_table, high_table, stop_at_non_ascii);
    return hits == 0 ? end : end - 16 + __builtin_ctz(hits);
}

}  // namespace
#endif

const char* ByteEscaper::SkipUnchanged(const char* next, const char* end,
                                       bool stop_at_non_ascii) const {
#if defined(__x86_64__) || defined(__i386__)
    if (wide_scan_ && end - next >= 16) {
        return WideScan(next, end, low_nibble_bits_.data(), stop_at_non_ascii);
    }
#endif
    // Both scans must stop at the same byte, so a change to the stopping rule belongs in
    // WideScanHits() as well.
    while (next != end && unchanged_[static_cast<unsigned char>(*next)] &&
           (!stop_at_non_ascii || static_cast<unsigned char>(*next) < 0x80)) {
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
        // The last run may reach the end, where there is no byte left to replace.
        if (next == end) break;
        const Replacement& replacement = replacement_[static_cast<unsigned char>(*next++)];
        out.append(replacement.bytes, replacement.size);
    }
}

std::string ByteEscaper::Escape(std::string_view text) const {
    std::string out;
    // The input's length is only a first estimate; longer replacements make the string grow.
    out.reserve(text.size());
    Append(out, text);
    return out;
}

}  // namespace vellumark
