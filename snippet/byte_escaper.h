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

private:
    struct Replacement {
        char bytes[15];
        std::uint8_t size;
    };

    ByteEscaper() = default;
    void Set(unsigned char byte, std::string_view replacement);
    // The first byte from `next` on that is replaced, or `end`.
    const char* SkipUnchanged(const char* next, const char* end) const;

    std::array<bool, 256> unchanged_{};
    std::array<Replacement, 256> replacement_{};
};

}  // namespace vellumark
