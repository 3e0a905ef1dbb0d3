// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace vellumark::bench {

// Starts a new peak: the kernel's high-water mark of resident memory drops to the current size.
// False when the kernel does not allow it.
bool ResetResidentPeak();
// The process's resident memory now, and its peak since the last reset, in KiB; -1 when unknown.
std::int64_t ResidentKib();
std::int64_t ResidentPeakKib();

}  // namespace vellumark::bench
