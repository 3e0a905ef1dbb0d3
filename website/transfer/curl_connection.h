// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the connections of every protocol share of libcurl: an easy handle that frees itself and
// keeps its connection open from one operation to the next, the limits and the cancel flag
// applied to each transfer, and libcurl's error codes sorted into the kinds of failure the
// publishing run tells apart. Each protocol sets only its own options on top.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "website/transfer/remote_site.h"

namespace vellumark::website {

struct CurlEasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;

struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// A list of strings for CURLOPT_QUOTE or CURLOPT_HTTPHEADER.
class CurlList {
public:
    void Append(const std::string& line);
    curl_slist* get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, CurlListFree> list_;
};

// A new easy handle (libcurl's global state set up once, on first use); null when libcurl cannot
// make one.
CurlEasy MakeCurlEasy();

// What one transfer reports to its owner while it runs; must outlive the transfer.
struct TransferWatch {
    const std::atomic<bool>* cancel = nullptr;
    SentBytes sent;  // may be empty
    curl_off_t sent_so_far = 0;
};

// Sets the deadlines of `limits` (connect, stall, send speed) and lets `watch` end the transfer
// once its cancel flag is set and hear of the bytes sent.
void ApplyLimits(CURL* handle, const TransferLimits& limits, TransferWatch& watch);

// Which servers the connection trusts: the system's certificate store, or instead exactly the
// public key `trust.pinned_public_key` names (a self-signed server); and the server's
// certificate is kept for CURLINFO_CERTINFO in either case.
void ApplyTrust(CURL* handle, const SiteTrust& trust);

// The kind of failure a libcurl error code stands for (kNone for CURLE_OK), with `cancelled`
// deciding what an abort from the progress callback means.
SiteFailure FailureOfCurlCode(CURLcode code, bool cancelled);

// One easy handle kept for the whole life of a connection to the site, so that libcurl reuses
// the open connection (and its TLS session) from one operation to the next. Each operation
// starts from reset options; libcurl is pointed at members, so the object stays where it is.
class CurlConnection {
public:
    // What follows an operation that failed.
    enum class AfterFailure {
        kNewConnection,  // after any failure but a refusal, start the next operation on a new
                         // connection (see Perform)
        kKeepConnection  // leave it to libcurl, which closes a connection that broke
    };
    CurlConnection(const TransferLimits& limits, const std::atomic<bool>& cancel,
                   AfterFailure after_failure = AfterFailure::kNewConnection);
    CurlConnection(const CurlConnection&) = delete;
    CurlConnection& operator=(const CurlConnection&) = delete;

    CURL* handle() const { return handle_.get(); }
    // Resets every option, keeping the open connection unless AfterFailure says otherwise, and
    // sets the URL, the limits, the cancel flag, `sent` to hear of bytes sent, and the capture
    // of the server's replies.
    void Start(const std::string& url, const SentBytes& sent = {});
    CURLcode Perform();
    bool cancelled() const { return cancel_.load(); }
    // What went wrong, for a message: libcurl's text, and the server's last reply when it
    // was a refusal ("550 a.jpg: Permission denied", "HTTP/1.1 403 Forbidden").
    std::string Describe(CURLcode code) const;
    // "<what>: <Describe>" with the kind of failure `code` stands for; "<what>: cancelled" once
    // the cancel flag is set.
    SiteResult ResultOf(CURLcode code, std::string_view what) const;
    // The server's last reply line (an FTP reply, an HTTP status line), "" when none came.
    const std::string& last_reply() const { return last_reply_; }
    // The status line or reply code of the last response, 0 when none came.
    long ResponseCode() const;

private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);

    CurlEasy handle_;
    TransferLimits limits_;
    const std::atomic<bool>& cancel_;
    TransferWatch watch_;
    char error_[CURL_ERROR_SIZE] = {};
    std::string last_reply_;
    AfterFailure after_failure_;
    bool drop_connection_ = false;  // the last operation failed: start the next one afresh
};

}  // namespace vellumark::website
