// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace vellumark::update {

// Raises this process's limit of open descriptors (RLIMIT_NOFILE) to the most it may have, since
// every connection the server holds takes one. Returns the limit now in force.
std::uint64_t RaiseOpenFileLimit();

}  // namespace vellumark::update
