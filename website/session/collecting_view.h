// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A publishing run's view for a window: the run calls it on its own thread, and the window
// takes what came in since its last look, on its own thread, as often as it redraws. The run
// never waits for the window to paint.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "website/run/publish_pass.h"

namespace vellumark::website {

struct ViewLine {
    bool warning = false;
    std::string text;
};

// What came in since the last look.
struct ViewNews {
    std::vector<ViewLine> lines;           // in the order they came
    std::optional<SendProgress> progress;  // the newest, when any came
    bool progress_ended = false;
};

class CollectingView final : public PublishView {
public:
    void Say(std::string_view line) override;
    void Warn(std::string_view line) override;
    void Progress(const SendProgress& progress) override;
    void ProgressEnded() override;

    // What came in since the last call, and forgets it.
    ViewNews Take();

private:
    std::mutex mutex_;
    ViewNews news_;
};

}  // namespace vellumark::website
