// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "snippet/snippet_options.h"
#include "website/check/address_check.h"
#include "website/run/send_files.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website {

// Everything one publishing run needs; the command line and the window fill it alike.
struct PublishRequest {
    SiteAddress site;
    SiteLogin login;
    SiteTrust trust;
    TransferLimits limits;
    std::string web_address;  // "https://example.org": where visitors reach the root folder
    std::string thumbnails_folder;
    std::string pictures_folder;
    SnippetOptions options;  // the aliases, and the snippet the page holds
    std::string page_path;   // "/gallery/index.html"; empty: no page
    std::string page_title = "Gallery";
    std::string hash_cache_path;  // where unchanged files' hashes are remembered
    // Where copies of the sites' records are kept, so that an unchanged record is not read
    // again; empty: none kept.
    std::string record_copies_folder;
    bool dry_run = false;
    bool delete_missing = false;
    bool verbose = false;
    int parallel = 4;
};

// What the run tells its user while it goes.
class PublishView {
public:
    virtual ~PublishView() = default;
    // A line for the user: the plan, the summary.
    virtual void Say(std::string_view line) = 0;
    // A problem that does not stop the run (a file that cannot be published, a damaged record).
    virtual void Warn(std::string_view line) = 0;
    virtual void Progress(const SendProgress& progress) = 0;
    // The sending is over: a progress bar can make way for the summary.
    virtual void ProgressEnded() = 0;
};

enum class PublishEnd {
    kPublished,   // every file is on the site (or, for a dry run, the plan was shown)
    kSomeFailed,  // the run went through, but some files are not on the site
    kBadRequest,  // an alias, the web address or the page path cannot be used: nothing sent
    kNotTrusted,  // the host key or certificate is not trusted: nothing sent, no password
    kNotReached,  // no connection, the login was refused, or the folders cannot be read
    kCancelled,
};

struct PublishOutcome {
    PublishEnd end = PublishEnd::kPublished;
    // Who the server said it was (for a kNotTrusted end, what the user may choose to trust).
    ServerIdentity identity;
    // Why the run ended when it did not publish everything, in the user's words.
    std::string message;
    std::vector<std::string> failures;  // each file that did not go, named
    // The addresses of the files now on the site and their lengths, for the check of what
    // visitors get (for a dry run, of the files the run would leave there).
    std::vector<PublishedAddress> addresses;
};

// One publishing run: lists and hashes the gallery, connects, reads the site's record of the
// last run (or lists the folders when there is none), plans, and unless it is a dry run sends
// the changes in order, removes what is no longer published (when asked) and writes the new
// record last.
PublishOutcome RunPublishPass(const PublishRequest& request, PublishView& view,
                              const std::atomic<bool>& cancel);

}  // namespace vellumark::website
