// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/ftps_site.h"

#include <algorithm>
#include <utility>

#include "core/printable_name.h"
#include "website/transfer/curl_io.h"
#include "website/transfer/curl_url.h"
#include "website/transfer/long_listing.h"
#include "website/transfer/mlsd_listing.h"
#include "website/transfer/server_certificate.h"
#include "website/transfer/site_path.h"

namespace vellumark::website {

namespace {

// A listing larger than this is not a folder of a gallery: refused, not read on and on.
constexpr std::uint64_t kLargestListing = 64U << 20U;

// Explicit TLS on the control and the data connections, and no newer than TLS 1.2: uploads
// over TLS 1.3 fail on some servers with this libcurl.
void RequireTls12(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // CURL_SSLVERSION_MAX_TLSv1_2 is the version shifted into the upper half, as below.
    constexpr long kTls12 = CURL_SSLVERSION_TLSv1_2;
    constexpr long kAtLeastAndAtMostTls12 = kTls12 | (kTls12 << 16);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, kAtLeastAndAtMostTls12);
}

std::string Quoted(std::string_view path) {
    return "'" + PrintableName(path) + "'";
}

}  // namespace

FtpsSite::FtpsSite(SiteAddress address, SiteLogin login, SiteTrust trust,
                   const TransferLimits& limits, const std::atomic<bool>& cancel)
    : address_(std::move(address)),
      login_(std::move(login)),
      trust_(std::move(trust)),
      limits_(limits),
      connection_(limits, cancel) {}

std::string FtpsSite::ServerPath(std::string_view path) const {
    if (path.empty()) return address_.root.empty() ? "/" : address_.root;
    return JoinSitePath(address_.root, path);
}

std::string FtpsSite::UrlOf(const std::string& server_path, bool folder) const {
    // "%2F" makes the path absolute: without it an FTP URL's path starts at the login folder.
    std::string url = "ftp://" + UrlAuthority(address_) + "/%2F" +
                      PercentEncodePath(std::string_view(server_path).substr(1));
    if (folder && !url.ends_with('/')) url += '/';
    return url;
}

std::string FtpsSite::Where() const {
    return "ftp://" + UrlAuthority(address_) + PrintableName(address_.root);
}

void FtpsSite::Start(const std::string& url, const SentBytes& sent) {
    connection_.Start(url, sent);
    CURL* handle = connection_.handle();
    curl_easy_setopt(handle, CURLOPT_USERNAME, address_.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, login_.password.c_str());
    curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // A reply that never comes is a stall like any other.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     std::max(limits_.stall_seconds, limits_.connect_seconds));
    if (!uses_tls()) return;
    RequireTls12(handle);
    ApplyTrust(handle, trust_);
}

SiteResult FtpsSite::Perform(std::string_view what) {
    return Outcome(connection_.Perform(), what);
}

SiteResult FtpsSite::Outcome(CURLcode code, std::string_view what) {
    if (code == CURLE_OK) return SiteOk();
    const SiteFailure failure = FailureOfCurlCode(code, connection_.cancelled());
    if (failure == SiteFailure::kUntrusted && code != CURLE_USE_SSL_FAILED) {
        ServerIdentity seen = IdentityFromCertInfo(connection_.handle());
        if (seen.fingerprint.empty()) {
            // The system's check ended the handshake before libcurl kept the certificate: a
            // second handshake, without any login, reads it.
            const std::atomic<bool> never_cancelled(false);
            CurlConnection probe(limits_, never_cancelled);
            probe.Start(UrlOf(ServerPath(""), true));
            RequireTls12(probe.handle());
            seen = ProbeServerIdentity(probe.handle());
        }
        identity_ = WithTrustProblem(std::move(seen), !trust_.pinned_public_key.empty());
        return SiteFailed(failure,
                          UntrustedMessage(Where(), identity_, !trust_.pinned_public_key.empty()));
    }
    // libcurl reports a refusal in the middle of a transfer's setup under many codes ("Bad
    // PASV/EPSV response: 550"); the server's reply says what it was: 5xx is final.
    const std::string& reply = connection_.last_reply();
    const bool final_no = failure == SiteFailure::kTransient && reply.starts_with('5');
    return SiteFailed(final_no ? SiteFailure::kRefused : failure,
                      std::string(what) + ": " + connection_.Describe(code));
}

SiteResult FtpsSite::Open() {
    Start(UrlOf(ServerPath(""), true));
    // One CWD into the root: the login, and proof that the root is a folder.
    curl_easy_setopt(connection_.handle(), CURLOPT_FTP_FILEMETHOD,
                     static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(connection_.handle(), CURLOPT_NOBODY, 1L);
    SiteResult result = Perform("cannot open " + Where());
    if (result.ok() && uses_tls()) identity_ = IdentityFromCertInfo(connection_.handle());
    return result;
}

SiteResult FtpsSite::MakeFolders(const std::string& folder) {
    if (SiteResult bad = CheckSitePath(folder, false); !bad.ok()) return bad;
    Start(UrlOf(ServerPath(folder), true));
    // One CWD a part, and MKD where it fails: libcurl's way of making missing parents.
    curl_easy_setopt(connection_.handle(), CURLOPT_FTP_FILEMETHOD,
                     static_cast<long>(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(connection_.handle(), CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(connection_.handle(), CURLOPT_NOBODY, 1L);
    return Perform("cannot make the folder " + Quoted(folder));
}

SiteResult FtpsSite::SizeOf(const std::string& path, std::optional<std::uint64_t>& size) {
    size.reset();
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    Start(UrlOf(ServerPath(path), false));
    curl_easy_setopt(connection_.handle(), CURLOPT_NOBODY, 1L);
    const CURLcode code = connection_.Perform();
    // SIZE answers 550 for a name that is missing or is a folder: no file either way.
    if (code == CURLE_REMOTE_FILE_NOT_FOUND) return SiteOk();
    if (code != CURLE_OK) return Outcome(code, "cannot learn the size of " + Quoted(path));
    curl_off_t length = -1;
    curl_easy_getinfo(connection_.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) size = static_cast<std::uint64_t>(length);
    return SiteOk();
}

SiteResult FtpsSite::UploadWith(const std::string& path, std::uint64_t offset, std::uint64_t total,
                                const SentBytes& sent, const std::function<void(CURL*)>& attach) {
    Start(UrlOf(ServerPath(path), false), sent);
    CURL* handle = connection_.handle();
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    // APPE carries on after the bytes already there; STOR starts the file afresh.
    curl_easy_setopt(handle, CURLOPT_APPEND, offset > 0 ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(total - offset));
    attach(handle);
    if (SiteResult result = Perform("cannot upload " + Quoted(path)); !result.ok()) return result;
    return CheckArrived(path, total);
}

SiteResult FtpsSite::CheckArrived(const std::string& path, std::uint64_t expected) {
    // A server may cut a file short and still say 226: its size is the proof.
    std::optional<std::uint64_t> size;
    if (SiteResult result = SizeOf(path, size); !result.ok()) return result;
    if (size == expected) return SiteOk();
    return SiteFailed(SiteFailure::kTransient,
                      "the upload of " + Quoted(path) + " arrived with " +
                          (size ? std::to_string(*size) : std::string("no")) + " bytes of " +
                          std::to_string(expected));
}

SiteResult FtpsSite::Upload(const std::string& local_path, const std::string& path,
                            std::uint64_t resume_from, const SentBytes& sent) {
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    LocalFileReader reader(local_path);
    if (!reader.is_open()) {
        return SiteFailed(SiteFailure::kRefused,
                          "cannot read the local file " + Quoted(local_path));
    }
    std::uint64_t offset = 0;
    if (resume_from > 0 && resume_from < reader.size()) {
        // Appending is right only after exactly the bytes the caller believes are there.
        std::optional<std::uint64_t> there;
        if (SiteResult result = SizeOf(path, there); !result.ok()) return result;
        if (there == resume_from) offset = resume_from;
    }
    if (!reader.SeekTo(offset)) {
        return SiteFailed(SiteFailure::kRefused,
                          "cannot read the local file " + Quoted(local_path));
    }
    return UploadWith(path, offset, reader.size(), sent,
                      [&reader](CURL* handle) { reader.Attach(handle); });
}

SiteResult FtpsSite::UploadBytes(std::string_view bytes, const std::string& path) {
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    MemoryReader reader(bytes);
    return UploadWith(path, 0, bytes.size(), {},
                      [&reader](CURL* handle) { reader.Attach(handle); });
}

SiteResult FtpsSite::SendCommands(const std::vector<std::string>& commands, std::string_view what) {
    Start(UrlOf(ServerPath(""), true));
    CurlList list;
    for (const std::string& command : commands)
        list.Append(command);
    curl_easy_setopt(connection_.handle(), CURLOPT_QUOTE, list.get());
    curl_easy_setopt(connection_.handle(), CURLOPT_NOBODY, 1L);
    return Perform(what);
}

SiteResult FtpsSite::Replace(const std::string& from, const std::string& to) {
    if (SiteResult bad = CheckSitePath(from, false); !bad.ok()) return bad;
    if (SiteResult bad = CheckSitePath(to, false); !bad.ok()) return bad;
    const std::string what = "cannot rename " + Quoted(from) + " to " + Quoted(to);
    const std::vector<std::string> rename = {"RNFR " + ServerPath(from), "RNTO " + ServerPath(to)};
    SiteResult result = SendCommands(rename, what);
    if (result.failure != SiteFailure::kRefused) return result;
    // Some servers will not rename over an existing file: remove it, then try once more. Only
    // when both files are there: a rename refused for another reason must not cost the file.
    std::optional<std::uint64_t> existing;
    std::optional<std::uint64_t> source;
    if (SiteResult sized = SizeOf(to, existing); !sized.ok() || !existing) return result;
    if (SiteResult sized = SizeOf(from, source); !sized.ok() || !source) return result;
    if (SiteResult removed = Remove(to); !removed.ok()) return removed;
    return SendCommands(rename, what);
}

SiteResult FtpsSite::Remove(const std::string& path) {
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    return SendCommands({"DELE " + ServerPath(path)}, "cannot remove " + Quoted(path));
}

SiteResult FtpsSite::ReadListing(const std::string& folder, const char* command,
                                 std::string_view what, std::string& listing) {
    Start(UrlOf(ServerPath(folder), true));
    curl_easy_setopt(connection_.handle(), CURLOPT_CUSTOMREQUEST, command);
    BoundedSink sink(kLargestListing);
    sink.Attach(connection_.handle());
    SiteResult result = Perform(what);
    // Servers answer LIST of a folder that is not there with 450 (ProFTPD: "450 /a/b: No such
    // file or directory"), though 4xx otherwise means "try again".
    if (result.failure == SiteFailure::kTransient && connection_.last_reply().starts_with("450"))
        result.failure = SiteFailure::kRefused;
    if (sink.overflowed()) result.message = std::string(what) + ": the listing is too long";
    if (result.ok()) listing = std::move(sink.bytes());
    return result;
}

SiteResult FtpsSite::List(const std::string& folder, std::vector<RemoteEntry>& entries) {
    entries.clear();
    if (SiteResult bad = CheckSitePath(folder, true); !bad.ok()) return bad;
    const std::string what = "cannot list " + (folder.empty() ? Where() : Quoted(folder));
    std::string listing;
    if (!list_only_) {
        // MLSD gives every entry's kind and size in a fixed form, unlike LIST's free text.
        SiteResult mlsd = ReadListing(folder, "MLSD", what, listing);
        if (mlsd.ok()) {
            std::optional<std::vector<RemoteEntry>> read = ParseMlsdListing(listing);
            if (!read)
                return SiteFailed(SiteFailure::kRefused, what + ": the listing cannot be read");
            entries = std::move(*read);
            return SiteOk();
        }
        // A final "no" is also what a server without MLSD (500, 502) or one that forbids it
        // answers; LIST tells them from a folder that is not there, which keeps MLSD's answer.
        if (mlsd.failure != SiteFailure::kRefused) return mlsd;
        if (!ReadListing(folder, "LIST", what, listing).ok()) return mlsd;
        list_only_ = true;
    } else if (SiteResult list = ReadListing(folder, "LIST", what, listing); !list.ok()) {
        return list;
    }
    entries = ParseLongListing(listing);
    return SiteOk();
}

SiteResult FtpsSite::Download(const std::string& path, std::uint64_t max_bytes,
                              std::string& bytes) {
    bytes.clear();
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    Start(UrlOf(ServerPath(path), false));
    BoundedSink sink(max_bytes);
    sink.Attach(connection_.handle());
    curl_easy_setopt(connection_.handle(), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(max_bytes));
    const std::string what = "cannot download " + Quoted(path);
    const CURLcode code = connection_.Perform();
    if (sink.overflowed() || code == CURLE_FILESIZE_EXCEEDED) {
        return SiteFailed(SiteFailure::kRefused,
                          what + ": it is larger than " + std::to_string(max_bytes) + " bytes");
    }
    if (code != CURLE_OK) return Outcome(code, what);
    bytes = std::move(sink.bytes());
    return SiteOk();
}

SiteResult FtpsSite::DownloadHead(const std::string& path, std::uint64_t count,
                                  std::string& bytes) {
    bytes.clear();
    if (SiteResult bad = CheckSitePath(path, false); !bad.ok()) return bad;
    Start(UrlOf(ServerPath(path), false));
    HeadSink sink(count);
    sink.Attach(connection_.handle());
    const CURLcode code = connection_.Perform();
    if (code != CURLE_OK && !sink.full()) return Outcome(code, "cannot download " + Quoted(path));
    bytes = std::move(sink.bytes());
    return SiteOk();
}

}  // namespace vellumark::website
