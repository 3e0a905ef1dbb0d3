// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/curl_handle.h"

#include <mutex>
#include <new>

namespace vellumark::website {
namespace {

// curl_global_init is not thread-safe: the first handle of the process calls it, once.
void InitialiseCurlOnce() {
    // call_once also holds back threads that arrive while the first is still in the lambda, so the
    // constructor does not reach curl_easy_init before the setup is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Plain ranges rather than isalnum keep the answer independent of the locale; bytes above 127
// match none of them and get encoded.
bool IsUnreservedUrlByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

CurlHandle::CurlHandle(const TransferLimits& limits, const std::atomic<bool>& cancel)
    : limits_(limits), cancel_(cancel) {
    InitialiseCurlOnce();
    curl_ = curl_easy_init();
    // The destructor does not run after this throw, and there is nothing to free yet.
    if (curl_ == nullptr) throw std::bad_alloc();
    Reset();
}

CurlHandle::~CurlHandle() {
    curl_easy_cleanup(curl_);
}

void CurlHandle::Reset() {
    // Has to come first, as it would wipe the options set below.
    curl_easy_reset(curl_);
    // Each operation therefore goes Reset, then ReportSentBytesTo and the protocol's own options,
    // then Perform.
    sent_ = nullptr;
    reported_sent_ = 0;
    error_buffer_[0] = '\0';
    // libcurl keeps this pointer, and `this` further down, so the object must stay at its address;
    // the deleted copy operations see to that.
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_buffer_);
    // Signals would interrupt the caller's threads; libcurl's threaded resolver needs none.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, limits_.connect_seconds);
    // The two work as a pair: a transfer below this speed for stall_seconds ends with
    // CURLE_OPERATION_TIMEDOUT, which FailureOfCurlCode sorts as transient.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, limits_.stall_bytes_per_second);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, limits_.stall_seconds);
    if (limits_.max_bytes_per_second > 0) {
        curl_easy_setopt(curl_, CURLOPT_MAX_SEND_SPEED_LARGE,
                         static_cast<curl_off_t>(limits_.max_bytes_per_second));
    }
    // libcurl calls the progress function only with this at 0; without it neither a cancel nor the
    // sent bytes would be noticed.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &CurlHandle::OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
}

CURLcode CurlHandle::Perform() {
    error_buffer_[0] = '\0';
    reported_sent_ = 0;
    // A cancel set beforehand ends the operation without touching the network, with the same code
    // the callback would cause.
    if (cancel_.load()) return CURLE_ABORTED_BY_CALLBACK;
    return curl_easy_perform(curl_);
}

int CurlHandle::OnProgress(void* self, curl_off_t /*download_total*/, curl_off_t /*downloaded*/,
                           curl_off_t /*upload_total*/, curl_off_t uploaded) {
    auto* handle = static_cast<CurlHandle*>(self);
    // libcurl gives running totals, the listener gets differences: totals of 1000, 1000 and 1500
    // are reported as 1000, nothing and 500.
    if (handle->sent_ != nullptr && *handle->sent_ && uploaded > handle->reported_sent_) {
        (*handle->sent_)(static_cast<std::uint64_t>(uploaded - handle->reported_sent_));
        handle->reported_sent_ = uploaded;
    }
    // Non-zero makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
    return handle->cancel_.load() ? 1 : 0;
}

std::string CurlHandle::ErrorText(CURLcode code) const {
    if (error_buffer_[0] != '\0') return error_buffer_;
    return curl_easy_strerror(code);
}

SiteResult CurlHandle::ResultOf(CURLcode code, std::string_view what) const {
    // Tested before the cancel flag, so an operation that finished counts as done even if a cancel
    // came in late.
    if (code == CURLE_OK) return SiteOk();
    // The flag is read as well because a cancelled transfer may end with some other error first.
    if (code == CURLE_ABORTED_BY_CALLBACK || cancel_.load()) {
        return SiteFailed(SiteFailure::kCancelled, std::string(what) + ": cancelled");
    }
    return SiteFailed(FailureOfCurlCode(code), std::string(what) + ": " + ErrorText(code));
}

SiteFailure FailureOfCurlCode(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return SiteFailure::kNone;
        case CURLE_ABORTED_BY_CALLBACK:
            return SiteFailure::kCancelled;
        // The network or the server gave out part way: another try may well work.
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_AGAIN:
        // libssh2's catch-all: mostly a session that broke off (a dropped connection).
        case CURLE_SSH:
            return SiteFailure::kTransient;
        case CURLE_LOGIN_DENIED:
            return SiteFailure::kAuthentication;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return SiteFailure::kUntrusted;
        default:
            // The server answered no (missing file, permission, full disk, failed command),
            // or the request itself was wrong: trying again would only fail again.
            return SiteFailure::kRefused;
    }
}

// Takes raw bytes, not an encoded path: "/a b#1" becomes "/a%20b%231", but "%20" would become
// "%2520".
std::string PercentEncodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        if (IsUnreservedUrlByte(c) || c == '/') {
            encoded.push_back(c);
        } else {
            // Without the cast a byte such as 0xC3 could be negative and its shift would miss the
            // table; with it the result is "%C3".
            const auto byte = static_cast<unsigned char>(c);
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4U]);
            encoded.push_back(kHex[byte & 0x0FU]);
        }
    }
    return encoded;
}

std::string SiteUrl(std::string_view scheme, const SiteAddress& address, std::string_view path) {
    std::string url(scheme);
    url += "://";
    if (address.host.find(':') != std::string::npos) {
        url += '[' + address.host + ']';
    } else {
        url += address.host;
    }
    url += ':' + std::to_string(address.port);
    url += PercentEncodePath(path);
    return url;
}

}  // namespace vellumark::website
