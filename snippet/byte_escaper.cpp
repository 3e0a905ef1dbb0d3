#include "snippet/byte_escaper.h"

#include <cstring>
#include <stdexcept>

namespace vellumark {

ByteEscaper::ByteEscaper(const ByteRule& rule) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        Set(c, rule(c));
    }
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
    return composed;
}

void ByteEscaper::Append(std::string& out, std::string_view text) const {
    const char* next = text.data();
    const char* const end = next + text.size();
    while (next != end) {
        const char* const run = next;
        while (next != end && unchanged_[static_cast<unsigned char>(*next)])
            ++next;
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
