// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window as the window tests open it: in a temporary folder of its own that holds its
// settings file, with its message boxes and folder chooser answered by RecordingDialogs. A
// Qt Test class derives from QObject and from this, calls StartFresh() in init() and TearDown()
// in cleanup().

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "tests/support/find_control.h"
#include "tests/support/recording_dialogs.h"

namespace vellumark::testing_support {

class MainWindowFixture {
protected:
    // A new folder and new dialogs; no window yet.
    void StartFresh();
    // The window closed (which saves its settings) and the folder removed.
    void TearDown();

    // Creates the window and waits until it is active; `before_show` may fill fields as
    // restored settings would.
    void OpenWindow(const std::function<void()>& before_show = {});
    // Closes the window as the user does; its settings are saved.
    void CloseWindow() { form_.reset(); }

    // The window's settings file, in the test's own folder.
    QString SettingsFile() const;
    std::string SettingsPath() const;

    template <typename T>
    T* Control(const char* name) const {
        return testing_support::Control<T>(form_.get(), name);
    }

    std::unique_ptr<QTemporaryDir> temp_;
    RecordingDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace vellumark::testing_support
