// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumark::update {

// A byte count for the user: from 1024 bytes on, the count in KB, MB or GB with two decimals and
// `decimal_point` ("1.50 KB"); below that, and for negative counts, "1023 Byte(s)". No thousands
// separator.
std::string FormatByteSize(std::int64_t size, std::string_view decimal_point);

}  // namespace vellumark::update
