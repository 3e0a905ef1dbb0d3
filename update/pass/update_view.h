// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What an update run shows and asks, as the update dialog draws it. Every call comes on the
// view's own thread. Texts are UTF-8; paths are file-system bytes.

#include <cstdint>
#include <string>

namespace vellumark::update {

class UpdateView {
public:
    virtual ~UpdateView() = default;

    // Adds a line to the run's log (the view stamps it and orders it).
    virtual void AddLogLine(const std::string& text) = 0;
    virtual void ClearLog() = 0;
    // The progress bar's caption.
    virtual void SetCaption(const std::string& caption) = 0;
    // The progress bar counts from 0 to `maximum` (a negative maximum counts nothing).
    virtual void SetProgressRange(std::int64_t maximum) = 0;
    virtual void SetProgress(std::int64_t value) = 0;

    // Lets the user choose where to save the installer, starting at `preset_path`. Returns the
    // chosen path, or empty text when cancelled.
    virtual std::string ChooseSaveFile(const std::string& preset_path) = 0;
    // Asks `question` with Yes and No; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
    // Shows the update server's message (lines ended by CR) as plain text; returns once read.
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace vellumark::update
