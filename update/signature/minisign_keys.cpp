// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature/minisign_keys.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "update/signature/base64_text.h"

namespace vellumark::update {

// Converts minisign public keys between raw bytes and their text forms. Reading a key file strips
// line ends and an optional comment line, then hands the rest to the bare base64 parser, which
// accepts exactly 2 + 8 + 32 = 42 decoded bytes opening with "Ed". Writing joins the same three
// parts in the same order, so a written key parses back to the same id and key. Text that does not
// fit yields nullopt, and no state is kept between calls.
std::optional<MinisignPublicKey> ParsePublicKey(std::string_view base64) {
    const std::optional<std::vector<unsigned char>> bytes =
        DecodeBase64(base64, kKeyAlgorithm.size() + kKeyIdBytes + kPublicKeyBytes);
    if (!bytes || !std::equal(kKeyAlgorithm.begin(), kKeyAlgorithm.end(), bytes->begin())) {
        return std::nullopt;
    }
    MinisignPublicKey key;
    auto at = bytes->begin() + kKeyAlgorithm.size();
    std::copy_n(at, kKeyIdBytes, key.key_id.begin());
    std::copy_n(at + kKeyIdBytes, kPublicKeyBytes, key.key.begin());
    return key;
}

std::optional<MinisignPublicKey> ParsePublicKeyFile(std::string_view text) {
    text = WithoutLineEnd(text);
    if (text.starts_with(kUntrustedCommentPrefix)) {
        const std::size_t line_end = text.find('\n');
        // The final line end is already gone, so a file that holds just the comment line has no LF
        // left and ends here.
        if (line_end == std::string_view::npos) return std::nullopt;
        text.remove_prefix(line_end + 1);
    }
    return ParsePublicKey(WithoutLineEnd(text));
}

std::string PublicKeyBase64(const MinisignPublicKey& key) {
    std::vector<unsigned char> bytes(kKeyAlgorithm.begin(), kKeyAlgorithm.end());
    bytes.insert(bytes.end(), key.key_id.begin(), key.key_id.end());
    bytes.insert(bytes.end(), key.key.begin(), key.key.end());
    return EncodeBase64(bytes);
}

std::string PublicKeyFileText(const MinisignPublicKey& key) {
    return std::string(kUntrustedCommentPrefix) + "minisign public key " + KeyIdText(key.key_id) +
           "\n" + PublicKeyBase64(key) + "\n";
}

std::string KeyIdText(const KeyId& key_id) {
    // The id is stored little-endian; minisign prints the number in hex, leading zeros left out.
    std::uint64_t number = 0;
    // Each byte is widened before the shift, since shifts reach 56 bits and would overflow an int.
    // An id of 01 02 followed by six zero bytes gives 0x0201, printed as "201".
    for (std::size_t i = 0; i < key_id.size(); ++i)
        number |= std::uint64_t{key_id[i]} << (8 * i);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%" PRIX64, number);
    return digits;
}

std::string_view WithoutLineEnd(std::string_view text) {
    // LF goes before CR, so "\r\n" loses both; of two trailing LFs one stays.
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    return text;
}

}  // namespace vellumark::update
