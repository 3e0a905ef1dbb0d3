// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature/base64_text.h"

#include <sodium.h>

#include "update/signature/sodium_ready.h"

namespace vellumark::update {

// Converts between bytes and base64 text through libsodium, which both functions make ready first.
// Encoding sizes the text with room for a terminating NUL and cuts that off again: 3 bytes need 5
// characters, of which 4 remain.
std::string EncodeBase64(std::span<const unsigned char> bytes) {
    RequireSodium();
    constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
    text.resize(text.size() - 1);  // the encoder's terminating NUL
    return text;
}

std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text,
                                                       std::size_t expected_size) {
    RequireSodium();
    // One spare byte, so that text encoding more than expected is seen as such.
    std::vector<unsigned char> bytes(expected_size + 1);
    std::size_t decoded = 0;
    const char* end = nullptr;
    // No characters are given to ignore, so a space or line break stops the decoder. Because `end`
    // is passed, stopping early is not an error by itself, and comparing it with the end of the
    // text is what rejects trailing characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || decoded != expected_size) {
        return std::nullopt;
    }
    bytes.resize(expected_size);
    return bytes;
}

}  // namespace vellumark::update
