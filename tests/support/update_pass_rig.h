// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An update pass as the tests drive it: a view that writes down what the pass shows and asks, a
// seam that runs everything in place, a launcher that lets a test act at the moments a launch
// passes through, and a user who can interrupt the run at any of those moments.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/work_seam.h"
#include "tests/support/temp_folder.h"
#include "update/launch/installer_launcher.h"
#include "update/pass/update_pass.h"
#include "update/pass/update_view.h"

namespace vellumark::update {

inline void PrintTo(UpdateRunEnd end, std::ostream* out) {
    *out << ToText(end);
}

namespace testing_support {

// Runs work and steps in place, on the caller's thread, and knows at each moment whether the
// pass has handed it work meant to run off the view's thread.
class InlineSeam : public WorkSeam {
public:
    void RunOffThread(const std::function<void()>& work) const override;
    void OnViewThread(const std::function<void()>& step) const override;
    bool OffViewThread() const { return off_view_thread_; }
    // How many pieces of work were sent off the view's thread: conversations and launches.
    int WorkBegun() const { return work_begun_; }

private:
    mutable bool off_view_thread_ = false;
    mutable int work_begun_ = 0;
};

// Answers the pass as a test says and writes down what it was shown and asked.
class RecordingView : public UpdateView {
public:
    explicit RecordingView(const InlineSeam& seam) : seam_(seam) {}

    void AddLogLine(const std::string& text) override;
    void ClearLog() override;
    void SetCaption(const std::string& text) override;
    void SetProgressRange(std::int64_t maximum) override;
    void SetProgress(std::int64_t value) override;
    std::string ChooseSaveFile(const std::string& preset_path) override;
    bool Confirm(const std::string& question) override;
    void ShowMessage(const std::string& text) override;

    // Answers for the save chooser, used in turn; with none left the chooser is cancelled.
    std::deque<std::string> save_answers;
    // The answer to every question.
    bool confirm_answer = false;
    // Told of every call as it comes (see `events`); a test acts from here, even by throwing.
    std::function<void(const std::string& event)> on_event;

    // What the user read and was asked, in order: log lines as their text, prompts as
    // "? save <preset>", "? message <text>" and "? confirm <question>".
    std::vector<std::string> transcript;
    // Every call, in order: the transcript's entries and "clear", "caption <text>",
    // "range <maximum>", "progress <value>".
    std::vector<std::string> events;
    // The bar as last set.
    std::string caption;
    std::int64_t maximum = -1;
    std::int64_t value = -1;
    // Calls made while the pass had its work off the view's thread: each one is a fault.
    int calls_off_view_thread = 0;

private:
    void Record(const std::string& event, bool in_transcript);

    const InlineSeam& seam_;
};

// Starts installers as the program does, telling a test when a launch begins (before the private
// copy is made) and when the check of the copy begins.
class WatchedLauncher : public InstallerLauncher {
public:
    using InstallerLauncher::InstallerLauncher;

    LaunchResult StartChecked(const std::string& path, const InstallerCheck& check) const override;

    std::function<void()> on_launch;
    std::function<void()> on_check;
    // Every launch's result, in order.
    mutable std::vector<LaunchResult> results;
};

// "<checking>" in expected transcripts stands for the run's first line, which names the port.
inline constexpr std::string_view kChecking = "<checking>";
// Where the save chooser is told to start in every run.
inline constexpr std::string_view kSaveFolder = "/presets";

// A pass with its view, seam and launcher, against 127.0.0.1 on a given port.
class PassRig {
public:
    explicit PassRig(std::uint16_t port);
    ~PassRig();

    // Runs the pass once (made from `setup` on the first run).
    UpdateRunEnd Run();
    // Interrupts the run when the view or the launcher reports `event` (a view event starting
    // with it, or "launch" / "check" from the launcher), `delay` after it from another thread
    // (0: at once, from inside the call). An empty `event` interrupts before the run.
    void InterruptAt(const std::string& event, std::chrono::milliseconds delay = {});
    // `expected` with kChecking replaced by the run's first line.
    std::vector<std::string> Expand(std::vector<std::string> expected) const;
    std::string Expand(const std::string& expected) const;
    // The save chooser's prompt.
    static std::string SavePrompt();
    static std::string ConfirmPrompt();

    vellumark::testing_support::TempFolder folder;
    InlineSeam seam;
    RecordingView view{seam};
    std::shared_ptr<WatchedLauncher> launcher;
    UpdatePassSetup setup;
    // Made by the first Run from `setup`.
    std::unique_ptr<UpdatePass> pass;
    // How long the last Run took.
    std::chrono::milliseconds run_time{0};

private:
    void Act(const std::string& event);

    std::optional<std::string> interrupt_at_;
    std::chrono::milliseconds interrupt_delay_{0};
    std::vector<std::thread> late_interruptions_;
};

}  // namespace testing_support
}  // namespace vellumark::update
