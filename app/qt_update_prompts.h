// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/update_prompts.h"

namespace vellumark {

// The real prompts: Qt's save-file dialog and message boxes, owned by the given window.
class QtUpdatePrompts : public UpdatePrompts {
public:
    // The window that owns the prompts (centres and blocks it); may be set after construction.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    std::string ChooseSaveFile(const std::string& preset_path) override;
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& question) override;

    // The server's message as a box shows it: its CR line ends as line breaks, none at the end.
    static QString MessageForDisplay(const std::string& text);

private:
    QPointer<QWidget> owner_;
};

}  // namespace vellumark
