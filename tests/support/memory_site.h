// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "website/transfer/remote_site.h"

namespace vellumark::testing_support {

enum class SiteOperation {
    kOpen,
    kMakeFolders,
    kSizeOf,
    kUpload,
    kUploadBytes,
    kReplace,
    kRemove,
    kList,
    kDownload,
    kDownloadHead,
};

// A site held in memory, shared by every connection made to it, that fails where a test says.
// A fault on an upload first stores half of the bytes it was to send, as a dropped connection
// leaves them.
struct MemorySiteState {
    using Fault = std::function<website::SiteResult(SiteOperation, const std::string& path)>;

    std::mutex mutex;
    std::map<std::string, std::string> files;  // path below the root -> bytes
    std::set<std::string> folders;
    std::vector<std::string> log;  // "upload gallery/x.jpg@0", "replace a -> b", ...
    Fault fault;
    int connections_opened = 0;

    // Entries of the log that start with the text.
    std::vector<std::string> LogStartingWith(const std::string& start);
};

class MemorySite final : public website::RemoteSite {
public:
    explicit MemorySite(std::shared_ptr<MemorySiteState> state);

    website::SiteResult Open() override;
    const website::ServerIdentity& Identity() const override { return identity_; }
    website::SiteResult MakeFolders(const std::string& folder) override;
    website::SiteResult SizeOf(const std::string& path,
                               std::optional<std::uint64_t>& size) override;
    website::SiteResult Upload(const std::string& local_path, const std::string& path,
                               std::uint64_t resume_from, const website::SentBytes& sent) override;
    website::SiteResult UploadBytes(std::string_view bytes, const std::string& path) override;
    website::SiteResult Replace(const std::string& from, const std::string& to) override;
    website::SiteResult Remove(const std::string& path) override;
    website::SiteResult List(const std::string& folder,
                             std::vector<website::RemoteEntry>& entries) override;
    website::SiteResult Download(const std::string& path, std::uint64_t max_bytes,
                                 std::string& bytes) override;
    website::SiteResult DownloadHead(const std::string& path, std::uint64_t count,
                                     std::string& bytes) override;

private:
    // The injected fault for the operation, if any; call with the mutex held.
    website::SiteResult FaultFor(SiteOperation operation, const std::string& path);
    website::SiteResult Store(std::string_view bytes, const std::string& path,
                              std::uint64_t resume_from, const website::SentBytes& sent);

    std::shared_ptr<MemorySiteState> state_;
    website::ServerIdentity identity_{"ssh-ed25519", "SHA256:memory", "",
                                      website::TrustProblem::kNone, ""};
};

}  // namespace vellumark::testing_support
