// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/user_dialogs.h"

namespace vellumark {

// Answers the window's dialogs at once and remembers what it was asked.
class RecordingDialogs : public UserDialogs {
public:
    struct FolderRequest {
        std::string title;
        std::string initial_folder;
    };

    void ShowError(const std::string& text) override;
    void ShowFailure(const std::string& text) override;
    std::string ChooseFolder(const std::string& title, const std::string& initial_folder) override;

    std::vector<std::string> errors;
    std::vector<std::string> failures;
    std::vector<FolderRequest> folder_requests;

    // Answers for the folder chooser, used in turn; with none left the chooser is cancelled.
    std::deque<std::string> folder_answers;
    // When set, the folder chooser fails with this message.
    std::optional<std::string> chooser_failure;
    // When set, the next error box fails with this message after being recorded.
    std::optional<std::string> error_box_failure;
};

}  // namespace vellumark
