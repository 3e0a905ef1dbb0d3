// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vellumark {

// The modal questions and messages of the update dialog. The program shows real dialogs; tests
// answer them without blocking. Texts are UTF-8; paths are file-system bytes.
class UpdatePrompts {
public:
    virtual ~UpdatePrompts() = default;

    // Lets the user choose where to save a file, starting at `preset_path` (its folder and name).
    // Choosing an existing file asks before replacing it. Returns the chosen path, or empty text
    // when cancelled.
    virtual std::string ChooseSaveFile(const std::string& preset_path) = 0;

    // Shows the update server's message in an information box with a single OK button, as plain
    // text (it comes from the network: no markup, no links). Its lines end with CR. Returns when
    // the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;

    // Asks `question` with the buttons Yes and No; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
};

}  // namespace vellumark
