// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/update_prompts.h"

namespace vellumark {

// Answers the update dialog's prompts at once and remembers what it was asked, and what the
// dialog's log showed on top at that moment.
class RecordingUpdatePrompts : public UpdatePrompts {
public:
    std::string ChooseSaveFile(const std::string& preset_path) override;
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& question) override;

    // Answers for the save chooser, used in turn; with none left the chooser is cancelled.
    std::deque<std::string> save_answers;
    // The answer to every question.
    bool confirm_answer = false;

    std::vector<std::string> save_presets;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    // One entry per prompt, in order: "save", "message" or "confirm", then " after ", then the
    // newest log line without its time.
    std::vector<std::string> prompts_in_order;
    // Gives the dialog's newest log line without its time; set by the test.
    std::function<std::string()> newest_log_line;

private:
    void Record(const std::string& prompt);
};

}  // namespace vellumark
