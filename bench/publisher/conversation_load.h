// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Clients of the benchmark that play by the rules: one that holds a single conversation and
// times it, and a load that holds many at once, back to back, for a set time.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumark::bench {

struct TimedConversation {
    bool correct = false;  // the whole reply came, and it was the expected one
    std::chrono::nanoseconds took{};
};

// Connects to 127.0.0.1:`port`, sends `request`, reads until the server closes and compares
// with `expected`. Gives up after five seconds.
TimedConversation Converse(std::uint16_t port, std::string_view request, std::string_view expected);

struct LoadResult {
    std::uint64_t correct = 0;  // conversations with the expected reply
    std::uint64_t failed = 0;   // refused, reset, cut short or wrong
    std::chrono::nanoseconds took{};
    double PerSecond() const;
};

// Keeps `concurrency` conversations going against 127.0.0.1:`port` on `threads` threads, a new
// one as soon as one ends, for `duration`; counts how they ended.
LoadResult RunLoad(std::uint16_t port, std::string_view request, std::string_view expected,
                   int concurrency, int threads, std::chrono::milliseconds duration);

}  // namespace vellumark::bench
