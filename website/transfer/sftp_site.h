// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The site over SFTP (libcurl on libssh2). One SSH connection serves every operation: the
// handle keeps it open between them. File operations other than transfers go as libcurl's
// SFTP quote commands, with every path quoted so that no name can become another command or
// argument.
//
// Login: with an identity file, the key logs in and the password, if any, only unlocks the
// key file (it is never sent); without one, the password (and keyboard-interactive, answered
// with it); the agent when asked for.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "website/transfer/curl_connection.h"
#include "website/transfer/host_key_trust.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website {

class SftpSite final : public RemoteSite {
public:
    SftpSite(SiteAddress address, SiteLogin login, const SiteTrust& trust,
             const TransferLimits& limits, const std::atomic<bool>& cancel);

    SiteResult Open() override;
    const ServerIdentity& Identity() const override { return host_keys_.identity(); }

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
    // The server's path of a site path, after the checks every name passes; kBadName else.
    SiteResult ServerPath(const std::string& path, bool root_allowed, std::string& server_path);
    // Resets the handle to the connection's own options, for an operation on `server_path`
    // (a folder listing when `folder`) that reports the bytes it sends to `sent`.
    void Prepare(const std::string& server_path, bool folder, const SentBytes& sent = {});
    // Runs the prepared operation; the result names `what` failed.
    SiteResult Run(std::string_view what);
    // Reads the listing of a folder, at most max_bytes of it.
    SiteResult ReadListing(const std::string& server_folder, std::string& listing);
    // Runs quote commands only, with no transfer after them.
    SiteResult RunCommands(const std::vector<std::string>& commands, std::string_view what);

    static int OnHostKey(void* self, int key_type, const char* key, std::size_t length);

    SiteAddress address_;
    SiteLogin login_;
    HostKeyTrust host_keys_;
    CurlConnection connection_;
    // The verdict on the host key of the latest connection; set by OnHostKey.
    SiteResult host_key_result_;
    bool host_key_checked_ = false;
    CURLcode last_code_ = CURLE_OK;
};

}  // namespace vellumark::website
