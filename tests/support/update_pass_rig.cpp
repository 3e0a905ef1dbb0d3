// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/update_pass_rig.h"

#include <utility>

#include "core/path_parts.h"
#include "tests/support/conversation_runner.h"
#include "update/presentation/update_wording.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update::testing_support {
namespace {

// Sets a flag for as long as it lives and puts the old value back, also when a step throws.
class FlagScope {
public:
    // Members are initialised in the order they are declared, so old_ takes the flag's value
    // before the body overwrites it.
    FlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    const bool old_;
};

}  // namespace

// The count goes up before the work runs, so work that throws is still counted. With a view step
// inside the work, the flag goes false, true, false for the step, true again, then false at the
// end.
void InlineSeam::RunOffThread(const std::function<void()>& work) const {
    ++work_begun_;
    const FlagScope off(off_view_thread_, true);
    work();
}

void InlineSeam::OnViewThread(const std::function<void()>& step) const {
    const FlagScope on(off_view_thread_, false);
    step();
}

// The callback comes last because it may throw or interrupt the pass: by then the event is already
// in the lists and the thread check is done.
void RecordingView::Record(const std::string& event, bool in_transcript) {
    if (seam_.OffViewThread()) ++calls_off_view_thread;
    events.push_back(event);
    if (in_transcript) transcript.push_back(event);
    if (on_event) on_event(event);
}

void RecordingView::AddLogLine(const std::string& text) {
    Record(text, true);
}

// This empties the transcript but not the events, so what was shown before a clear can still be
// found there.
void RecordingView::ClearLog() {
    transcript.clear();
    Record("clear", false);
}

void RecordingView::SetCaption(const std::string& text) {
    caption = text;
    Record("caption " + text, false);
}

void RecordingView::SetProgressRange(std::int64_t new_maximum) {
    // Set before Record, so that a test acting from on_event sees the new state of the bar.
    maximum = new_maximum;
    Record("range " + std::to_string(new_maximum), false);
}

void RecordingView::SetProgress(std::int64_t new_value) {
    value = new_value;
    Record("progress " + std::to_string(new_value), false);
}

std::string RecordingView::ChooseSaveFile(const std::string& preset_path) {
    // The prompt is recorded before an answer is taken: when on_event throws here, the answer
    // stays queued for the next prompt.
    Record("? save " + preset_path, true);
    if (save_answers.empty()) return {};
    std::string answer = save_answers.front();
    save_answers.pop_front();
    return answer;
}

bool RecordingView::Confirm(const std::string& question) {
    Record("? confirm " + question, true);
    return confirm_answer;
}

void RecordingView::ShowMessage(const std::string& text) {
    Record("? message " + text, true);
}

// Wraps the base launch with the two callbacks. A launch that leaves by an exception adds nothing
// to results.
LaunchResult WatchedLauncher::StartChecked(const std::string& path,
                                           const InstallerCheck& check) const {
    if (on_launch) on_launch();
    const LaunchResult result =
        InstallerLauncher::StartChecked(path, [&](const std::string& private_copy) {
            if (on_check) on_check();
            return check(private_copy);
        });
    results.push_back(result);
    return result;
}

// The launcher's folder is made inside the rig's temporary one, which works because folder is
// declared before launcher. The callbacks keep a pointer to this rig, and all of them lead to Act,
// where a planned interruption is matched.
PassRig::PassRig(std::uint16_t port)
    : launcher(std::make_shared<WatchedLauncher>(folder.MakeFolder("private"))) {
    setup.client.port = port;
    // A server that stalls is only left by an interruption; a test that waits this long failed.
    setup.client.read_timeout = kPatientWait;
    setup.client.line_deadline = kPatientWait;
    setup.host = "127.0.0.1";
    setup.own_file_name = std::string(kOwnFileName);
    setup.own_build = kOwnBuild;
    setup.launcher = launcher;
    view.on_event = [this](const std::string& event) { Act(event); };
    launcher->on_launch = [this] { Act("launch"); };
    launcher->on_check = [this] { Act("check"); };
}

// Waits for every delayed interruption, since those threads still use pass, and destroying a
// joinable std::thread ends the program. A test may therefore last until the longest delay has run
// out.
PassRig::~PassRig() {
    for (std::thread& late : late_interruptions_)
        late.join();
}

UpdateRunEnd PassRig::Run() {
    // Made once, so a second Run continues with the same UpdatePass object.
    if (!pass) pass = std::make_unique<UpdatePass>(view, seam, setup);
    // An empty event means before the run. It is handled here and refused in Act, because every
    // event starts with the empty string. Clearing it first leaves the next Run uninterrupted.
    if (interrupt_at_ && interrupt_at_->empty()) {
        interrupt_at_.reset();
        pass->Interrupt();
    }
    const auto start = std::chrono::steady_clock::now();
    const UpdateRunEnd end =
        pass->Run({.save_folder = std::string(kSaveFolder), .decimal_point = "."});
    run_time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return end;
}

void PassRig::InterruptAt(const std::string& event, std::chrono::milliseconds delay) {
    // Expanded at this moment, so a change to the host or port in setup has to come before this
    // call.
    interrupt_at_ = Expand(event);
    interrupt_delay_ = delay;
}

void PassRig::Act(const std::string& event) {
    // The match is by prefix: "progress 5" is also met by "progress 50", whichever comes first.
    if (!interrupt_at_ || interrupt_at_->empty() || !event.starts_with(*interrupt_at_)) return;
    // Cleared before the interruption, so events that follow from it cannot set off another.
    interrupt_at_.reset();  // once
    if (interrupt_delay_.count() == 0) {
        pass->Interrupt();
        return;
    }
    // The delay is copied into the thread, as a later InterruptAt may change the member meanwhile.
    late_interruptions_.emplace_back([this, delay = interrupt_delay_] {
        std::this_thread::sleep_for(delay);
        pass->Interrupt();
    });
}

std::string PassRig::Expand(const std::string& expected) const {
    // Only a line that is exactly the placeholder is replaced; one that merely contains it stays
    // as it is.
    return expected == kChecking ? CheckingLine(setup.host, setup.client.port) : expected;
}

std::vector<std::string> PassRig::Expand(std::vector<std::string> expected) const {
    for (std::string& line : expected)
        line = Expand(line);
    return expected;
}

std::string PassRig::SavePrompt() {
    return "? save " + JoinFolderAndName(kSaveFolder, kInstallerName);
}

std::string PassRig::ConfirmPrompt() {
    return "? confirm " + std::string(kLaunchQuestion);
}

}  // namespace vellumark::update::testing_support
