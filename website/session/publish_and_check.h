// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <optional>

#include "website/check/address_check.h"
#include "website/run/publish_pass.h"

namespace vellumark::website {

struct PublishAndCheckResult {
    PublishOutcome outcome;
    // The check of what visitors get; none for a dry run, when asked for none, or when the run
    // did not get as far as publishing.
    std::optional<CheckReport> check;
};

// A publishing run, then (with `check`) the check that every address of the gallery answers.
PublishAndCheckResult PublishAndCheck(const PublishRequest& request, PublishView& view, bool check,
                                      const std::atomic<bool>& cancel);

}  // namespace vellumark::website
