// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/webdav_site.h"

#include <algorithm>
#include <utility>

#include "core/printable_name.h"
#include "website/transfer/curl_io.h"
#include "website/transfer/curl_url.h"
#include "website/transfer/multistatus_listing.h"
#include "website/transfer/server_certificate.h"
#include "website/transfer/site_path.h"

namespace vellumark::website {

namespace {

// A folder's PROPFIND answer larger than this is not a gallery's: refused, not read on.
constexpr std::uint64_t kLargestListing = 64U << 20U;
// Error pages are kept for nothing but their size.
constexpr std::uint64_t kLargestErrorPage = 1U << 20U;

constexpr std::string_view kPropfindBody =
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    R"(<D:propfind xmlns:D="DAV:"><D:prop><D:resourcetype/><D:getcontentlength/></D:prop>)"
    R"(</D:propfind>)";

std::string Quoted(std::string_view path) {
    return "'" + PrintableName(path) + "'";
}

// The kind of failure an HTTP status stands for. A WebDAV server answers 500 when the file
// system says no (nginx, for a folder it may not write in): asking again changes nothing. A
// busy or unreachable server behind a proxy (502, 503, 504) may do better the next time.
SiteFailure FailureOfStatus(long status) {
    if (status == 401) return SiteFailure::kAuthentication;
    if (status == 408 || status == 429 || (status >= 502 && status <= 504))
        return SiteFailure::kTransient;
    return SiteFailure::kRefused;  // forbidden, missing, conflicting, failed, full, redirected
}

}  // namespace

WebDavSite::WebDavSite(SiteAddress address, SiteLogin login, SiteTrust trust,
                       const TransferLimits& limits, const std::atomic<bool>& cancel)
    : address_(std::move(address)),
      login_(std::move(login)),
      trust_(std::move(trust)),
      limits_(limits),
      connection_(limits, cancel) {}

std::string WebDavSite::ServerPath(std::string_view path) const {
    if (path.empty()) return address_.root.empty() ? "/" : address_.root;
    return JoinSitePath(address_.root, path);
}

std::string WebDavSite::UrlOf(std::string_view path, bool folder) const {
    std::string url = (uses_tls() ? "https://" : "http://") + UrlAuthority(address_) +
                      PercentEncodePath(ServerPath(path));
    if (folder && !url.ends_with('/')) url += '/';
    return url;
}

std::string WebDavSite::Where() const {
    return (uses_tls() ? "https://" : "http://") + UrlAuthority(address_) +
           PrintableName(address_.root);
}

void WebDavSite::Start(const std::string& url, const char* method, const SentBytes& sent) {
    connection_.Start(url, sent);
    headers_ = CurlList();
    // The server answers at once rather than after a wait for "100 Continue".
    headers_.Append("Expect:");
    CURL* handle = connection_.handle();
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(handle, CURLOPT_USERNAME, address_.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, login_.password.c_str());
    if (method != nullptr && *method != '\0')
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
    if (uses_tls()) ApplyTrust(handle, trust_);
}

SiteResult WebDavSite::Perform(std::string_view what, std::initializer_list<long> accepted) {
    curl_easy_setopt(connection_.handle(), CURLOPT_HTTPHEADER, headers_.get());
    const CURLcode code = connection_.Perform();
    last_code_ = code;
    if (code != CURLE_OK) {
        const SiteFailure failure = FailureOfCurlCode(code, connection_.cancelled());
        if (failure == SiteFailure::kUntrusted) {
            ServerIdentity seen = IdentityFromCertInfo(connection_.handle());
            if (seen.fingerprint.empty()) {
                // The system's check ended the handshake before libcurl kept the
                // certificate: a second handshake, without any login, reads it.
                const std::atomic<bool> never_cancelled(false);
                CurlConnection probe(limits_, never_cancelled);
                probe.Start(UrlOf("", true));
                curl_easy_setopt(probe.handle(), CURLOPT_NOBODY, 1L);
                seen = ProbeServerIdentity(probe.handle());
            }
            identity_ = WithTrustProblem(std::move(seen), !trust_.pinned_public_key.empty());
            return SiteFailed(
                failure, UntrustedMessage(Where(), identity_, !trust_.pinned_public_key.empty()));
        }
        return SiteFailed(failure, std::string(what) + ": " + connection_.Describe(code));
    }
    const long status = connection_.ResponseCode();
    if (std::find(accepted.begin(), accepted.end(), status) != accepted.end()) return SiteOk();
    const std::string& reply = connection_.last_reply();
    return SiteFailed(FailureOfStatus(status),
                      std::string(what) + ": the server answered " +
                          (reply.empty() ? std::to_string(status) : PrintableName(reply)));
}

SiteResult WebDavSite::Propfind(std::string_view folder, const char* depth, std::string_view what,
                                std::vector<RemoteEntry>& entries, bool& is_folder) {
    Start(UrlOf(folder, true), "PROPFIND");
    headers_.Append(std::string("Depth: ") + depth);
    headers_.Append("Content-Type: application/xml; charset=utf-8");
    CURL* handle = connection_.handle();
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, kPropfindBody.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(kPropfindBody.size()));
    BoundedSink sink(kLargestListing);
    sink.Attach(handle);
    if (SiteResult result = Perform(what, {207}); !result.ok()) {
        if (sink.overflowed()) result.message = std::string(what) + ": the listing is too long";
        return result;
    }
    std::optional<MultistatusListing> listing = ParseMultistatus(sink.bytes(), ServerPath(folder));
    if (!listing) {
        return SiteFailed(SiteFailure::kRefused,
                          std::string(what) + ": the server's listing cannot be read");
    }
    is_folder = listing->folder_itself && listing->folder_itself->is_folder;
    entries = std::move(listing->entries);
    return SiteOk();
}

SiteResult WebDavSite::Open() {
    std::vector<RemoteEntry> none;
    bool is_folder = false;
    SiteResult result = Propfind("", "0", "cannot open " + Where(), none, is_folder);
    if (uses_tls() && result.failure != SiteFailure::kUntrusted)
        identity_ = IdentityFromCertInfo(connection_.handle());
    if (result.ok() && !is_folder)
        return SiteFailed(SiteFailure::kRefused, "cannot open " + Where() + ": not a folder");
    return result;
}

SiteResult WebDavSite::MakeFolders(const std::string& folder) {
    if (SiteResult bad = CheckSitePath(folder, false); !bad.ok()) return bad;
    // MKCOL makes one folder, and only in a folder that is there: each part in turn.
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = folder.find('/', end + 1);
        const std::string part = folder.substr(0, end);
        Start(UrlOf(part, true), "MKCOL");
        BoundedSink page(kLargestErrorPage);
        page.Attach(connection_.handle());
        // 405: the name is taken already; a file of that name fails the next step instead.
        SiteResult result = Perform("cannot make the folder " + Quoted(part), {201, 405});
        if (!result.ok()) return result;
    }
    return SiteOk();
}

SiteResult WebDavSite::SizeOf(const std::string& path, std::optional<std::uint64_t>& size) {
    size.reset();
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    Start(UrlOf(path, false), nullptr);
    curl_easy_setopt(connection_.handle(), CURLOPT_NOBODY, 1L);
    // 404: no such file; a folder answers with a redirect to its name with a '/'.
    SiteResult result = Perform("cannot learn the size of " + Quoted(path), {200, 404, 301});
    if (!result.ok() || connection_.ResponseCode() != 200) return result;
    curl_off_t length = -1;
    curl_easy_getinfo(connection_.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) size = static_cast<std::uint64_t>(length);
    return SiteOk();
}

SiteResult WebDavSite::Put(const std::string& path, std::uint64_t total, const SentBytes& sent,
                           const std::function<void(CURL*)>& attach) {
    Start(UrlOf(path, false), nullptr, sent);
    CURL* handle = connection_.handle();
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(total));
    attach(handle);
    BoundedSink page(kLargestErrorPage);
    page.Attach(handle);
    if (SiteResult result = Perform("cannot upload " + Quoted(path), {200, 201, 204});
        !result.ok()) {
        return result;
    }
    // The size the server now holds is the proof that every byte arrived.
    std::optional<std::uint64_t> size;
    if (SiteResult result = SizeOf(path, size); !result.ok()) return result;
    if (size == total) return SiteOk();
    return SiteFailed(SiteFailure::kTransient,
                      "the upload of " + Quoted(path) + " arrived with " +
                          (size ? std::to_string(*size) : std::string("no")) + " bytes of " +
                          std::to_string(total));
}

SiteResult WebDavSite::Upload(const std::string& local_path, const std::string& path,
                              std::uint64_t /*resume_from*/, const SentBytes& sent) {
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    // A plain WebDAV PUT replaces the whole file: an earlier partial copy is sent again.
    LocalFileReader reader(local_path);
    if (!reader.is_open()) {
        return SiteFailed(SiteFailure::kRefused,
                          "cannot read the local file " + Quoted(local_path));
    }
    return Put(path, reader.size(), sent, [&reader](CURL* handle) { reader.Attach(handle); });
}

SiteResult WebDavSite::UploadBytes(std::string_view bytes, const std::string& path) {
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    MemoryReader reader(bytes);
    return Put(path, bytes.size(), {}, [&reader](CURL* handle) { reader.Attach(handle); });
}

SiteResult WebDavSite::Replace(const std::string& from, const std::string& to) {
    if (SiteResult bad = CheckSitePath(from, false); !bad.ok()) return bad;
    if (SiteResult bad = CheckSitePath(to, false); !bad.ok()) return bad;
    Start(UrlOf(from, false), "MOVE");
    headers_.Append("Destination: " + UrlOf(to, false));
    headers_.Append("Overwrite: T");
    BoundedSink page(kLargestErrorPage);
    page.Attach(connection_.handle());
    return Perform("cannot rename " + Quoted(from) + " to " + Quoted(to), {201, 204});
}

SiteResult WebDavSite::Remove(const std::string& path) {
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    Start(UrlOf(path, false), "DELETE");
    BoundedSink page(kLargestErrorPage);
    page.Attach(connection_.handle());
    return Perform("cannot remove " + Quoted(path), {200, 204});
}

SiteResult WebDavSite::List(const std::string& folder, std::vector<RemoteEntry>& entries) {
    entries.clear();
    if (SiteResult bad = CheckSitePath(folder, true); !bad.ok()) return bad;
    bool is_folder = false;
    return Propfind(folder, "1", "cannot list " + (folder.empty() ? Where() : Quoted(folder)),
                    entries, is_folder);
}

SiteResult WebDavSite::Download(const std::string& path, std::uint64_t max_bytes,
                                std::string& bytes) {
    bytes.clear();
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    Start(UrlOf(path, false), nullptr);
    BoundedSink sink(max_bytes);
    sink.Attach(connection_.handle());
    curl_easy_setopt(connection_.handle(), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(max_bytes));
    const std::string what = "cannot download " + Quoted(path);
    SiteResult result = Perform(what, {200});
    const bool too_large = last_code_ == CURLE_FILESIZE_EXCEEDED ||
                           (sink.overflowed() && connection_.ResponseCode() == 200);
    if (too_large) {
        return SiteFailed(SiteFailure::kRefused,
                          what + ": it is larger than " + std::to_string(max_bytes) + " bytes");
    }
    if (!result.ok()) return result;
    bytes = std::move(sink.bytes());
    return SiteOk();
}

SiteResult WebDavSite::DownloadHead(const std::string& path, std::uint64_t count,
                                    std::string& bytes) {
    bytes.clear();
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    Start(UrlOf(path, false), nullptr);
    HeadSink sink(count);
    sink.Attach(connection_.handle());
    SiteResult result = Perform("cannot download " + Quoted(path), {200, 206});
    const long status = connection_.ResponseCode();
    if (!result.ok() && (!sink.full() || (status != 200 && status != 206))) return result;
    bytes = std::move(sink.bytes());
    return SiteOk();
}

}  // namespace vellumark::website
