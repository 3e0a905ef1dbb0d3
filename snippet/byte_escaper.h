// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vellumark {

// Rewrites text byte by byte from a table: each byte either stays as it is or is replaced by a
// short fixed text. Runs of bytes that stay are copied in one go, which keeps escaping a whole
// gallery's names about as cheap as copying them.
class ByteEscaper {
public:
    // What one byte becomes; a rule returning the byte itself leaves it alone.
    using ByteRule = std::function<std::string(unsigned char)>;

    explicit ByteEscaper(const ByteRule& rule);

    // This escaper, then `outer` on what it wrote ("URL-encode, then escape for JavaScript").
    ByteEscaper Then(const ByteEscaper& outer) const;

    void Append(std::string& out, std::string_view text) const;
    std::string Escape(std::string_view text) const;

    // How many bytes at the start of `text` are ASCII bytes that this escaper keeps: lets a
    // caller that must look at bytes from 128 up itself copy everything else in one scan.
    std::size_t UnchangedAsciiPrefix(std::string_view text) const;

private:
    struct Replacement {
        char bytes[15];
        std::uint8_t size;
    };

    ByteEscaper() = default;
    void Set(unsigned char byte, std::string_view replacement);
    // Decides, once the table is complete, whether the 16-byte scan can be used.
    void PrepareWideScan();
    // The first byte from `next` on that is replaced (or, with `stop_at_non_ascii`, from 128
    // up), or `end`.
    const char* SkipUnchanged(const char* next, const char* end,
                              bool stop_at_non_ascii = false) const;

    std::array<bool, 256> unchanged_{};
    std::array<Replacement, 256> replacement_{};
    // Where the processor has SSSE3, a scan of 16 bytes at a time finds every replaced ASCII
    // byte by a table lookup on its two halves: bit h of entry l is set when byte 16h + l is
    // replaced. Needs every byte from 128 up kept.
    bool wide_scan_ = false;
    alignas(16) std::array<std::uint8_t, 16> low_nibble_bits_{};
};

}  // namespace vellumark
