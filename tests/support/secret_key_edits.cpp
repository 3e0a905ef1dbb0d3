// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/secret_key_edits.h"

#include <optional>
#include <stdexcept>

#include "update/signature/base64_text.h"

namespace vellumark::update::testing_support {
namespace {

// The second line of a key file is decoded, changed by the caller and encoded again, while the
// text around it is kept. The size is where the last field ends: 126 + 32 = 158.
constexpr std::size_t kSecretKeyFileBytes = 158;

}  // namespace

std::string EditSecretKeyFile(std::string_view text,
                              const std::function<void(std::vector<unsigned char>&)>& edit) {
    const std::size_t line_start = text.find('\n');
    if (line_start == std::string_view::npos) throw std::invalid_argument("no base64 line");
    std::size_t line_end = text.find('\n', line_start + 1);
    // Without a final newline the line runs to the end of the text, and the part appended after it
    // is empty.
    if (line_end == std::string_view::npos) line_end = text.size();
    // The extra 1 leaves out the first newline: in "c\nQUJD\n" the length is 6 - 1 - 1 = 4.
    std::optional<std::vector<unsigned char>> bytes =
        DecodeBase64(text.substr(line_start + 1, line_end - line_start - 1), kSecretKeyFileBytes);
    if (!bytes) throw std::invalid_argument("not a secret key's base64 line");
    edit(*bytes);
    return std::string(text.substr(0, line_start + 1)) + EncodeBase64(*bytes) +
           std::string(text.substr(line_end));
}

void PutLittleEndian64(std::vector<unsigned char>& bytes, std::size_t at, std::uint64_t value) {
    // Lowest byte first: 0x0102 is stored as 02 01 and six zeros. at() throws when the eight bytes
    // do not fit.
    for (std::size_t byte = 0; byte < 8; ++byte)
        bytes.at(at + byte) = static_cast<unsigned char>(value >> (8 * byte));
}

}  // namespace vellumark::update::testing_support
