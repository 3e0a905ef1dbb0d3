// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/site_result.h"

#include <utility>

namespace vellumark::website {

SiteResult SiteOk() {
    return {};
}

SiteResult SiteFailed(SiteFailure failure, std::string message) {
    return {failure, std::move(message)};
}

std::string_view FailureKindText(SiteFailure failure) {
    switch (failure) {
        case SiteFailure::kNone:
            return "done";
        case SiteFailure::kTransient:
            return "connection dropped or stalled";
        case SiteFailure::kRefused:
            return "refused by the server";
        case SiteFailure::kAuthentication:
            return "login not accepted";
        case SiteFailure::kUntrusted:
            return "server not trusted";
        case SiteFailure::kBadName:
            return "name cannot be sent safely";
        case SiteFailure::kCancelled:
            return "cancelled";
    }
    return "unknown failure";
}

}  // namespace vellumark::website
