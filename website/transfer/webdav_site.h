// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "website/transfer/curl_connection.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website {

// The site over WebDAV (RFC 4918) on https://, or http:// for kPlainWebDav: PUT, MKCOL, MOVE,
// DELETE, HEAD, PROPFIND and GET, the password by basic authentication. A PUT cannot continue
// an earlier partial copy: every upload sends the whole file.
class WebDavSite final : public RemoteSite {
public:
    WebDavSite(SiteAddress address, SiteLogin login, SiteTrust trust, const TransferLimits& limits,
               const std::atomic<bool>& cancel);

    SiteResult Open() override;
    const ServerIdentity& Identity() const override { return identity_; }
    SiteResult MakeFolders(const std::string& folder) override;
    SiteResult SizeOf(const std::string& path, std::optional<std::uint64_t>& size) override;
    SiteResult Upload(const std::string& local_path, const std::string& path,
                      std::uint64_t resume_from, const SentBytes& sent) override;
    SiteResult UploadBytes(std::string_view bytes, const std::string& path) override;
    SiteResult Replace(const std::string& from, const std::string& to) override;
    SiteResult Remove(const std::string& path) override;
    SiteResult List(const std::string& folder, std::vector<RemoteEntry>& entries) override;
    SiteResult Download(const std::string& path, std::uint64_t max_bytes,
                        std::string& bytes) override;
    SiteResult DownloadHead(const std::string& path, std::uint64_t count,
                            std::string& bytes) override;

private:
    bool uses_tls() const { return address_.protocol != SiteProtocol::kPlainWebDav; }
    std::string ServerPath(std::string_view path) const;
    // The URL of a path under the root, with a trailing '/' for a folder.
    std::string UrlOf(std::string_view path, bool folder) const;
    // Starts a request of `method` ("" for GET or HEAD) on `url`, with the login and trust.
    void Start(const std::string& url, const char* method, const SentBytes& sent = {});
    // Performs the request; kNone when the status is one of `accepted`, else what went wrong.
    SiteResult Perform(std::string_view what, std::initializer_list<long> accepted);
    SiteResult Propfind(std::string_view folder, const char* depth, std::string_view what,
                        std::vector<RemoteEntry>& entries, bool& is_folder);
    SiteResult Put(const std::string& path, std::uint64_t total, const SentBytes& sent,
                   const std::function<void(CURL*)>& attach);
    std::string Where() const;

    SiteAddress address_;
    SiteLogin login_;
    SiteTrust trust_;
    TransferLimits limits_;
    CurlConnection connection_;
    CurlList headers_;  // of the request under way
    CURLcode last_code_ = CURLE_OK;
    ServerIdentity identity_;
};

}  // namespace vellumark::website
