// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One libcurl easy handle and what every protocol does with it alike: the deadlines and speed
// limits, the cancel flag, the count of bytes sent, the turning of libcurl's error codes into
// SiteFailure and of path bytes into a URL. The protocols (sftp_site, and FTPS and WebDAV) set
// only their own options on top.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "website/transfer/remote_site.h"
#include "website/transfer/site_address.h"
#include "website/transfer/site_result.h"

namespace vellumark::website {

class CurlHandle {
public:
    // The cancel flag must outlive the handle.
    CurlHandle(const TransferLimits& limits, const std::atomic<bool>& cancel);
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return curl_; }

    // Forgets the options of the previous operation and sets the limits, the cancel check and
    // the error buffer again. The open connection stays, for the next operation to reuse.
    void Reset();
    // The next Perform reports the bytes it sends to `sent` (which must outlive it).
    void ReportSentBytesTo(const SentBytes* sent) { sent_ = sent; }
    // Runs the operation set up since Reset.
    CURLcode Perform();
    // libcurl's own description of the last failure (the error buffer, else the code's text).
    std::string ErrorText(CURLcode code) const;
    // "<what>: <libcurl's description>" with the kind of failure the code stands for; a
    // cancelled operation reads "cancelled" whatever libcurl said.
    SiteResult ResultOf(CURLcode code, std::string_view what) const;

private:
    static int OnProgress(void* self, curl_off_t download_total, curl_off_t downloaded,
                          curl_off_t upload_total, curl_off_t uploaded);

    CURL* curl_ = nullptr;
    TransferLimits limits_;
    const std::atomic<bool>& cancel_;
    const SentBytes* sent_ = nullptr;
    curl_off_t reported_sent_ = 0;
    char error_buffer_[CURL_ERROR_SIZE] = {};
};

// The kind of failure a libcurl result stands for (kNone for CURLE_OK).
SiteFailure FailureOfCurlCode(CURLcode code);

// Path bytes as a URL path: every byte but the unreserved ones and '/' as %XX, so that spaces,
// '%', '?', '#' and bytes that are not UTF-8 reach the server unchanged.
std::string PercentEncodePath(std::string_view path);

// "<scheme>://<host>:<port><encoded path>", with an IPv6 host in brackets.
std::string SiteUrl(std::string_view scheme, const SiteAddress& address, std::string_view path);

}  // namespace vellumark::website
