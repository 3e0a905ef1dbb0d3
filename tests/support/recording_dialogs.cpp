// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/recording_dialogs.h"

#include <stdexcept>

namespace vellumark {

// Requests are stored in public lists before a call can throw, so a test still sees the request of
// a dialog that failed.
void RecordingDialogs::ShowError(const std::string& text) {
    errors.push_back(text);
    if (error_box_failure) {
        // Copied before reset() destroys it; clearing it lets the next error box return normally.
        const std::string message = *error_box_failure;
        error_box_failure.reset();
        throw std::runtime_error(message);
    }
}

void RecordingDialogs::ShowFailure(const std::string& text) {
    failures.push_back(text);
}

std::string RecordingDialogs::ChooseFolder(const std::string& title,
                                           const std::string& initial_folder) {
    folder_requests.push_back({title, initial_folder});
    // Stays set, unlike error_box_failure: later calls throw too, and no answer is used up.
    if (chooser_failure) throw std::runtime_error(*chooser_failure);
    if (folder_answers.empty()) return {};
    std::string answer = folder_answers.front();
    folder_answers.pop_front();
    return answer;
}

}  // namespace vellumark
