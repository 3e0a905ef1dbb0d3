// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/recording_update_prompts.h"

namespace vellumark {

// Each prompt is stored in a list of its own kind, then passes through Record, which puts all
// kinds into one sequence, before any answer is given.
void RecordingUpdatePrompts::Record(const std::string& prompt) {
    // Calling an empty std::function would throw, so without newest_log_line an entry just ends
    // early, as in "save after ".
    prompts_in_order.push_back(prompt + " after " +
                               (newest_log_line ? newest_log_line() : std::string()));
}

std::string RecordingUpdatePrompts::ChooseSaveFile(const std::string& preset_path) {
    save_presets.push_back(preset_path);
    Record("save");
    if (save_answers.empty()) return {};
    std::string answer = save_answers.front();
    save_answers.pop_front();
    return answer;
}

void RecordingUpdatePrompts::ShowMessage(const std::string& text) {
    messages.push_back(text);
    Record("message");
}

bool RecordingUpdatePrompts::Confirm(const std::string& question) {
    questions.push_back(question);
    Record("confirm");
    return confirm_answer;
}

}  // namespace vellumark
