// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/connection_test.h"

#include <memory>
#include <vector>

#include "core/printable_name.h"

namespace vellumark::website {
namespace {

// Opens the requested site, lists its root and sums up the entries in one sentence. Each step that
// fails returns at once with its result, leaving the summary empty.
std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

ConnectionReport TestConnection(const PublishRequest& request, const std::atomic<bool>& cancel) {
    ConnectionReport report;
    const std::unique_ptr<RemoteSite> site =
        MakeRemoteSite(request.site, request.login, request.trust, request.limits, cancel);
    if (!site) {
        report.result = SiteFailed(SiteFailure::kRefused, "This kind of site is not supported.");
        return report;
    }
    report.result = site->Open();
    // Taken before the result is looked at, so the report carries the identity even when opening
    // failed.
    report.identity = site->Identity();
    if (!report.result.ok()) return report;
    std::vector<RemoteEntry> entries;
    report.result = site->List("", entries);
    if (!report.result.ok()) return report;
    std::size_t folders = 0;
    // Whatever is not a folder counts as a file below: 15 entries with 3 folders read as "12 files
    // and 3 folders".
    for (const RemoteEntry& entry : entries)
        folders += entry.is_folder ? 1 : 0;
    report.summary = "Connected to " + PrintableName(request.site.host);
    // The login name is left out when the request has none.
    if (!request.site.user.empty()) report.summary += " as " + PrintableName(request.site.user);
    report.summary += ": " + PrintableName(request.site.root.empty() ? "/" : request.site.root) +
                      " holds " + Counted(entries.size() - folders, "file", "files") + " and " +
                      Counted(folders, "folder", "folders") + ".";
    return report;
}

}  // namespace vellumark::website
