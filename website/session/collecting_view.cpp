// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/collecting_view.h"

#include <utility>

namespace vellumark::website {

// Gathers a run's news under one mutex until the window takes it. Lines pile up in order, while a
// newer progress replaces the last.
void CollectingView::Say(std::string_view line) {
    const std::scoped_lock lock(mutex_);
    news_.lines.push_back({false, std::string(line)});
}

void CollectingView::Warn(std::string_view line) {
    const std::scoped_lock lock(mutex_);
    news_.lines.push_back({true, std::string(line)});
}

void CollectingView::Progress(const SendProgress& progress) {
    const std::scoped_lock lock(mutex_);
    news_.progress = progress;
}

void CollectingView::ProgressEnded() {
    const std::scoped_lock lock(mutex_);
    news_.progress_ended = true;
}

ViewNews CollectingView::Take() {
    const std::scoped_lock lock(mutex_);
    // Swapping in empty news under the lock hands over each line once, with none lost between two
    // calls.
    return std::exchange(news_, {});
}

}  // namespace vellumark::website
