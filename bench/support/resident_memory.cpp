// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/resident_memory.h"

#include <fstream>
#include <string>
#include <string_view>

namespace vellumark::bench {
namespace {

// The KiB figure of the line that starts with `key` in /proc/self/status.
std::int64_t StatusKib(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) return std::stoll(line.substr(key.size()));
    }
    return -1;
}

}  // namespace

bool ResetResidentPeak() {
    std::ofstream clear_refs("/proc/self/clear_refs");
    clear_refs << "5";
    clear_refs.flush();
    return static_cast<bool>(clear_refs);
}

std::int64_t ResidentKib() {
    return StatusKib("VmRSS:");
}

std::int64_t ResidentPeakKib() {
    return StatusKib("VmHWM:");
}

}  // namespace vellumark::bench
