// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Base64 in the alphabet minisign uses (the original one, with "=" padding).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::update {

// The base64 text of `bytes`.
std::string EncodeBase64(std::span<const unsigned char> bytes);

// The bytes that `text` encodes, when the whole text is well-formed base64 of exactly
// `expected_size` bytes; nothing otherwise.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text,
                                                       std::size_t expected_size);

}  // namespace vellumark::update
