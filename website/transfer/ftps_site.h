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

// The site over FTP with explicit TLS (AUTH TLS before the login, data connections encrypted
// too), or without TLS for kPlainFtp. Files are named by their whole path from the server's
// root on every command, so no command depends on the folder an earlier one left behind.
class FtpsSite final : public RemoteSite {
public:
    FtpsSite(SiteAddress address, SiteLogin login, SiteTrust trust, const TransferLimits& limits,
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
    bool uses_tls() const { return address_.protocol != SiteProtocol::kPlainFtp; }
    // The server's path of a path under the root ("" is the root itself).
    std::string ServerPath(std::string_view path) const;
    // An ftp:// URL of a server path, with a trailing '/' for a folder.
    std::string UrlOf(const std::string& server_path, bool folder) const;
    // Starts an operation on `url`: the login, TLS and the limits, and the whole path sent
    // with each command (no CWD).
    void Start(const std::string& url, const SentBytes& sent = {});
    // Performs the operation; on failure, `what` ("cannot upload 'a.jpg'") and why.
    SiteResult Perform(std::string_view what);
    // The result of an operation that ended with `code`.
    SiteResult Outcome(CURLcode code, std::string_view what);
    SiteResult SendCommands(const std::vector<std::string>& commands, std::string_view what);
    SiteResult UploadWith(const std::string& path, std::uint64_t offset, std::uint64_t total,
                          const SentBytes& sent, const std::function<void(CURL*)>& attach);
    SiteResult CheckArrived(const std::string& path, std::uint64_t expected);
    // The folder's listing as the server words it in answer to `command` (MLSD or LIST).
    SiteResult ReadListing(const std::string& folder, const char* command, std::string_view what,
                           std::string& listing);
    // "ftp://host:port/root": where the site is, for messages.
    std::string Where() const;

    SiteAddress address_;
    SiteLogin login_;
    SiteTrust trust_;
    TransferLimits limits_;
    CurlConnection connection_;
    ServerIdentity identity_;
    // The server refused MLSD where LIST worked: every listing is read with LIST from then on.
    bool list_only_ = false;
};

}  // namespace vellumark::website
