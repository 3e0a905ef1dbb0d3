// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/curl_connection.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <utility>

#include "core/printable_name.h"

namespace vellumark::website {

void CurlList::Append(const std::string& line) {
    curl_slist* longer = curl_slist_append(list_.get(), line.c_str());
    if (longer == nullptr) throw std::bad_alloc();
    // curl_slist_append returns the head it was given (or a new one for an empty list).
    static_cast<void>(list_.release());
    list_.reset(longer);
}

CurlEasy MakeCurlEasy() {
    static std::once_flag global_setup;
    std::call_once(global_setup, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasy(curl_easy_init());
}

namespace {

int OnProgress(void* data, curl_off_t /*download_total*/, curl_off_t /*downloaded*/,
               curl_off_t /*upload_total*/, curl_off_t uploaded) {
    auto* watch = static_cast<TransferWatch*>(data);
    if (watch->cancel != nullptr && watch->cancel->load()) return 1;
    if (uploaded > watch->sent_so_far) {
        if (watch->sent) watch->sent(static_cast<std::uint64_t>(uploaded - watch->sent_so_far));
        watch->sent_so_far = uploaded;
    }
    return 0;
}

}  // namespace

void ApplyLimits(CURL* handle, const TransferLimits& limits, TransferWatch& watch) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.stall_bytes_per_second);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
    if (limits.max_bytes_per_second > 0) {
        curl_easy_setopt(handle, CURLOPT_MAX_SEND_SPEED_LARGE,
                         static_cast<curl_off_t>(limits.max_bytes_per_second));
    }
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
    // Signals would be the wrong way to end a name lookup in a program with threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

void ApplyTrust(CURL* handle, const SiteTrust& trust) {
    curl_easy_setopt(handle, CURLOPT_CERTINFO, 1L);
    if (trust.pinned_public_key.empty()) {
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        return;
    }
    // A self-signed certificate has no authority to check it against: the key the user named
    // is the whole of the trust, checked by libcurl before anything else is sent.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_PINNEDPUBLICKEY, trust.pinned_public_key.c_str());
}

SiteFailure FailureOfCurlCode(CURLcode code, bool cancelled) {
    switch (code) {
        case CURLE_OK:
            return SiteFailure::kNone;
        case CURLE_ABORTED_BY_CALLBACK:
            return cancelled ? SiteFailure::kCancelled : SiteFailure::kTransient;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return SiteFailure::kUntrusted;
        case CURLE_LOGIN_DENIED:
            return SiteFailure::kAuthentication;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_UPLOAD_FAILED:
        case CURLE_QUOTE_ERROR:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_REMOTE_DISK_FULL:
        case CURLE_REMOTE_FILE_EXISTS:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_URL_MALFORMAT:
        case CURLE_READ_ERROR:
        case CURLE_WRITE_ERROR:
        case CURLE_BAD_DOWNLOAD_RESUME:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_OUT_OF_MEMORY:
            return SiteFailure::kRefused;
        default:
            // Dropped, stalled or timed-out connections, busy servers and broken replies: the
            // kinds another try may get past. libssh2's catch-all, CURLE_SSH, is mostly an SSH
            // session that broke off.
            return SiteFailure::kTransient;
    }
}

namespace {

std::size_t DropBytes(char* /*data*/, std::size_t size, std::size_t count, void* /*self*/) {
    return size * count;
}

}  // namespace

CurlConnection::CurlConnection(const TransferLimits& limits, const std::atomic<bool>& cancel,
                               AfterFailure after_failure)
    : handle_(MakeCurlEasy()), limits_(limits), cancel_(cancel), after_failure_(after_failure) {
    if (!handle_) throw std::bad_alloc();
    watch_.cancel = &cancel_;
}

void CurlConnection::Start(const std::string& url, const SentBytes& sent) {
    if (drop_connection_) {
        CurlEasy fresh = MakeCurlEasy();
        if (!fresh) throw std::bad_alloc();
        handle_ = std::move(fresh);  // closes the old handle's connections
        drop_connection_ = false;
    }
    CURL* handle = handle_.get();
    curl_easy_reset(handle);
    error_[0] = '\0';
    last_reply_.clear();
    watch_.sent = sent;
    watch_.sent_so_far = 0;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlConnection::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    // Whatever a request brings back is dropped unless the operation keeps it: without a write
    // callback libcurl would copy it to standard output.
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DropBytes);
    ApplyLimits(handle, limits_, watch_);
}

CURLcode CurlConnection::Perform() {
    const CURLcode code = curl_easy_perform(handle_.get());
    watch_.sent = {};
    // A connection that failed mid-way may still owe replies: this libcurl has been seen to
    // take the late reply to a PASV for the answer to the next operation's RNFR over FTPS.
    // The next operation starts on a new connection. A plain "no" from the server (no such
    // file, permission denied) ends the exchange in order: the connection, with its login and
    // TLS session, stays, so asking for the size of a file not yet sent costs no new login.
    if (code != CURLE_OK && after_failure_ == AfterFailure::kNewConnection &&
        FailureOfCurlCode(code, cancel_.load()) != SiteFailure::kRefused) {
        drop_connection_ = true;
    }
    return code;
}

std::string CurlConnection::Describe(CURLcode code) const {
    std::string text(error_);
    if (text.empty()) text = curl_easy_strerror(code);
    const bool refusal =
        !last_reply_.empty() && (last_reply_.front() == '4' || last_reply_.front() == '5' ||
                                 last_reply_.starts_with("HTTP/"));
    if (refusal && text.find(last_reply_) == std::string::npos)
        text += " (the server said: " + PrintableName(last_reply_) + ")";
    return text;
}

SiteResult CurlConnection::ResultOf(CURLcode code, std::string_view what) const {
    if (code == CURLE_OK) return SiteOk();
    if (cancelled()) return SiteFailed(SiteFailure::kCancelled, std::string(what) + ": cancelled");
    return SiteFailed(FailureOfCurlCode(code, false), std::string(what) + ": " + Describe(code));
}

long CurlConnection::ResponseCode() const {
    long code = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::size_t CurlConnection::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* connection = static_cast<CurlConnection*>(self);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // FTP replies start with their code, HTTP answers with their status line; other header
    // lines say nothing about a refusal.
    const bool reply = !line.empty() &&
                       ((line.front() >= '0' && line.front() <= '9') || line.starts_with("HTTP/"));
    if (reply) connection->last_reply_ = std::string(line.substr(0, 200));
    return size * count;
}

}  // namespace vellumark::website
