// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vellumark::website {

// How one operation on the remote site ended. The run retries only kTransient; kUntrusted ends
// the whole run before any password is sent (exit 4 on the command line).
enum class SiteFailure {
    kNone,
    kTransient,       // dropped connection, stall, timeout, busy server: worth another try
    kRefused,         // the server said no: permission, full disk, no such folder, bad rename
    kAuthentication,  // user name, password or key not accepted
    kUntrusted,       // unknown or changed host key, certificate not trusted or pin mismatch
    kBadName,         // a name that cannot be sent safely (control bytes, "..", outside root)
    kCancelled,       // the user stopped the run
};

struct SiteResult {
    SiteFailure failure = SiteFailure::kNone;
    // For the user: what failed and why, naming the file or the host; empty on success.
    std::string message;

    bool ok() const { return failure == SiteFailure::kNone; }
};

SiteResult SiteOk();
SiteResult SiteFailed(SiteFailure failure, std::string message);

// A short English name of the failure kind ("dropped or stalled", "not trusted"...).
std::string_view FailureKindText(SiteFailure failure);

}  // namespace vellumark::website
