// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/publish_and_check.h"

namespace vellumark::website {

// Runs the publishing pass, then checks the addresses it returned if the run got far enough.
PublishAndCheckResult PublishAndCheck(const PublishRequest& request, PublishView& view, bool check,
                                      const std::atomic<bool>& cancel) {
    PublishAndCheckResult result;
    result.outcome = RunPublishPass(request, view, cancel);
    const bool went_through = result.outcome.end == PublishEnd::kPublished ||
                              result.outcome.end == PublishEnd::kSomeFailed;
    // A run with some failed files is still checked. Cancel is read again here because it may have
    // been set during the run.
    if (check && went_through && !request.dry_run && !result.outcome.addresses.empty() && !cancel) {
        result.check = CheckAddresses(result.outcome.addresses, CheckLimits{}, cancel);
    }
    return result;
}

}  // namespace vellumark::website
