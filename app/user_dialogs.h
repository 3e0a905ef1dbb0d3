// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vellumark {

// The modal questions and messages the main window puts to the user. The program shows real
// dialogs; tests answer them without blocking. All texts are UTF-8; paths are file-system bytes.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // An error the user must act on: caption "Error", error icon, a single OK button. Returns when
    // the user has closed it.
    virtual void ShowError(const std::string& text) = 0;

    // A failure that escaped an operation: captioned with the program's title, error icon.
    virtual void ShowFailure(const std::string& text) = 0;

    // Lets the user pick a folder, with `title` as the prompt and `initial_folder` selected when
    // it is an existing folder. Returns the chosen folder's path, or empty text when cancelled.
    virtual std::string ChooseFolder(const std::string& title,
                                     const std::string& initial_folder) = 0;
};

}  // namespace vellumark
