// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/check/address_check.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace vellumark::website {
namespace {

// How long one wait for network activity lasts before the cancel flag is looked at again.
constexpr int kCancelPollMilliseconds = 100;

// Safe to call from several threads: the first call does the work and the others wait for it, so
// no handle is created before libcurl's global setup has run.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request slot: an easy handle reused for address after address, so its connection is too.
struct Slot {
    CURL* easy = nullptr;
    std::size_t index = 0;
    std::array<char, CURL_ERROR_SIZE> error{};
};

// Sets every option again for each address, as the handle keeps its options between requests.
// libcurl is left holding pointers to the slot and its error buffer, so the slot must stay where
// it is until the handle is cleaned up.
void Prepare(Slot& slot, const PublishedAddress& address, const CheckLimits& limits) {
    CURL* easy = slot.easy;
    // Clears the previous address's text, which Judge would otherwise report for a failure that
    // writes none of its own.
    slot.error[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_URL, address.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate also names the host asked for.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.whole_request.count()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vellumark-Check");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, slot.error.data());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &slot);
}

// Other TLS failures, such as a handshake that breaks off, are not listed and so count as
// kNoAnswer.
bool IsCertificateError(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
           code == CURLE_SSL_PINNEDPUBKEYNOTMATCH || code == CURLE_SSL_ISSUER_ERROR ||
           code == CURLE_SSL_INVALIDCERTSTATUS;
}

// Whether the finished request answered as it should; what went wrong when not.
bool Judge(const Slot& slot, CURLcode code, const PublishedAddress& address,
           AddressFailure& failure) {
    // The address and expected length are filled in even on success; the caller then drops the
    // whole record.
    failure.url = address.url;
    failure.expected_length = address.length;
    if (code != CURLE_OK) {
        failure.problem = code == CURLE_OPERATION_TIMEDOUT ? AddressProblem::kTimedOut
                          : IsCertificateError(code)       ? AddressProblem::kUntrusted
                                                           : AddressProblem::kNoAnswer;
        failure.detail = slot.error[0] != '\0' ? slot.error.data() : curl_easy_strerror(code);
        return false;
    }
    curl_easy_getinfo(slot.easy, CURLINFO_RESPONSE_CODE, &failure.status);
    // Stays -1 when the reply has no Content-Length, which the length test below turns into
    // kWrongLength.
    curl_off_t length = -1;
    curl_easy_getinfo(slot.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    failure.length = static_cast<std::int64_t>(length);
    // Tested before the plain status check, which would otherwise report a redirect as a wrong
    // status. A 3xx without a target leaves the detail empty.
    if (failure.status >= 300 && failure.status < 400) {
        failure.problem = AddressProblem::kRedirect;
        const char* target = nullptr;
        curl_easy_getinfo(slot.easy, CURLINFO_REDIRECT_URL, &target);
        if (target != nullptr) failure.detail = target;
        return false;
    }
    if (failure.status != 200) {
        failure.problem = AddressProblem::kWrongStatus;
        return false;
    }
    // The comparison is by value across signed and unsigned, so -1 cannot wrap into a huge
    // matching length.
    if (length < 0 || std::cmp_not_equal(length, address.length)) {
        failure.problem = AddressProblem::kWrongLength;
        return false;
    }
    return true;
}

}  // namespace

// One thread drives all requests through a multi handle: each round fills idle slots, lets
// transfers progress, judges the finished ones and waits for more activity.
CheckReport CheckAddresses(const std::vector<PublishedAddress>& addresses,
                           const CheckLimits& limits, const std::atomic<bool>& cancel) {
    InitialiseCurlOnce();
    CheckReport report;
    report.total = addresses.size();
    // Three addresses with a limit of 8 need 3 slots; a limit of 0 still gives one, without which
    // no request would ever start.
    const std::size_t width =
        std::max<std::size_t>(1, std::min(limits.in_flight, addresses.size()));

    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(width));
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(width));
    // Never resized after this, because the idle list and the libcurl handles point into it.
    std::vector<Slot> slots(width);
    std::vector<Slot*> idle;
    for (Slot& slot : slots) {
        slot.easy = curl_easy_init();
        idle.push_back(&slot);
    }

    std::vector<std::pair<std::size_t, AddressFailure>> failures;
    std::size_t next = 0;
    std::size_t active = 0;
    for (;;) {
        // Addresses start in list order, and a set cancel flag stops new ones from starting.
        while (!idle.empty() && next < addresses.size() && !cancel.load()) {
            Slot* slot = idle.back();
            idle.pop_back();
            slot->index = next++;
            Prepare(*slot, addresses[slot->index], limits);
            curl_multi_add_handle(multi, slot->easy);
            ++active;
        }
        if (active == 0) break;
        if (cancel.load()) {
            report.cancelled = true;
            break;
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Slot* slot = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
            // The result is read before the handle is removed, since removal invalidates the
            // message.
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, slot->easy);
            --active;
            AddressFailure failure;
            if (Judge(*slot, code, addresses[slot->index], failure)) {
                ++report.answering;
            } else {
                failures.emplace_back(slot->index, std::move(failure));
            }
            idle.push_back(slot);
        }
        // Skipped when nothing is under way, so that freed slots are refilled at once. Otherwise
        // the wait ends on activity or after 100 ms, which bounds how late a cancel is noticed.
        if (active > 0) curl_multi_poll(multi, nullptr, 0, kCancelPollMilliseconds, nullptr);
    }
    // Covers a cancel that came while no request was active, where the loop ends without setting
    // the flag. A cancel after the last address has finished does not count.
    if (cancel.load() && next < addresses.size()) report.cancelled = true;

    for (Slot& slot : slots) {
        curl_multi_remove_handle(multi, slot.easy);  // those still under way after a cancel
        curl_easy_cleanup(slot.easy);
    }
    curl_multi_cleanup(multi);

    report.failures = failures.size();
    // Failures were gathered in order of completion; sorting by index before the cut makes the
    // kept ones the first in the list.
    std::sort(failures.begin(), failures.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, failure] : failures) {
        if (report.first_failures.size() == limits.failures_kept) break;
        report.first_failures.push_back(std::move(failure));
    }
    return report;
}

}  // namespace vellumark::website
