// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The check after a publishing run: every address the gallery now has must answer a HEAD request
// with 200 and the length of the file sent. Redirects are not followed (a page that moved is not
// the page published), certificates are checked against the system's store, and every request
// has its deadline, so a site that hangs costs seconds, not the user's afternoon.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::website {

struct PublishedAddress {
    std::string url;           // "https://example.org/gallery/photos/0001.jpg"
    std::uint64_t length = 0;  // bytes of the file sent there
};

struct CheckLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds whole_request{30'000};
    std::size_t in_flight = 8;       // requests under way at once (at least 1)
    std::size_t failures_kept = 10;  // how many failures the report names
};

enum class AddressProblem {
    kWrongStatus,  // answered, but not 200
    kWrongLength,  // 200, but a different Content-Length, or none
    kRedirect,     // 3xx: where it points is in `detail`
    kTimedOut,     // no connection or no whole answer before the deadline
    kUntrusted,    // the certificate does not check out
    kNoAnswer,     // refused, unknown host, broken connection...: libcurl's words in `detail`
};

struct AddressFailure {
    std::string url;
    AddressProblem problem = AddressProblem::kNoAnswer;
    long status = 0;                    // the HTTP status, 0 when none came
    std::int64_t length = -1;           // the Content-Length that came, -1 when none
    std::uint64_t expected_length = 0;  // the PublishedAddress's length
    std::string detail;                 // the redirect's target or the error's text
};

// "https://example.org/a.jpg: status 404", "...: length 12 instead of 13", "...: redirects to
// https://...", "...: no answer in time (libcurl's words)"...
std::string Describe(const AddressFailure& failure);

struct CheckReport {
    std::size_t total = 0;      // addresses asked to check
    std::size_t answering = 0;  // of those, how many answered as they should
    bool cancelled = false;     // the cancel flag cut the check short
    // The failures of the addresses first in the list (not first to fail), at most
    // CheckLimits::failures_kept of them; addresses never asked after a cancel are not there.
    std::vector<AddressFailure> first_failures;
    std::size_t failures = 0;  // all failures, named or not
};

// "N of M addresses answer".
std::string SummaryText(const CheckReport& report);

// Asks every address, at most limits.in_flight at once, and returns soon after `cancel` is set.
CheckReport CheckAddresses(const std::vector<PublishedAddress>& addresses,
                           const CheckLimits& limits, const std::atomic<bool>& cancel);

}  // namespace vellumark::website
