// SPDX-License-Identifier: GPL-3.0-or-later
#include "secrets/terminal_prompt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill and sigaction
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <string>

namespace vellumark::secrets {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kDeadline{5000};
constexpr const char* kQuestion = "Password for alice@example.org: ";

// What the child asking the question saw: its answer and whether echo was back on after it.
struct ChildReport {
    PromptProblem problem = PromptProblem::kReadFailed;
    bool echo_after = false;
    std::string password;
    int handled_signals = 0;
};

// Bytes from `fd` until `wanted` turns up in them, EOF, or the deadline.
std::string ReadUntil(int fd, const std::string& wanted, milliseconds deadline) {
    std::string seen;
    const auto give_up = Clock::now() + deadline;
    while (wanted.empty() || seen.find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<milliseconds>(give_up - Clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
    return seen;
}

volatile sig_atomic_t g_handled = 0;
extern "C" void CountSignal(int) {
    g_handled = g_handled + 1;
}

// A child process whose controlling terminal is a fresh pseudo-terminal; it asks the question
// once and reports on a pipe. The test types on the terminal's other side.
class PromptOnTerminal {
public:
    // `own_sigint_handler`: the program handles SIGINT itself. `input_from_pipe`: standard
    // input is a pipe, as in `producer | vellumark-publish`; the terminal is still there.
    explicit PromptOnTerminal(bool own_sigint_handler = false, bool input_from_pipe = false) {
        EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        echo_before_ = EchoOn();
        int report[2];
        EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(master_);
            ::close(report[0]);
            // login_tty closes the descriptor it is given; the report goes to a duplicate.
            if (::login_tty(::dup(slave_)) != 0) ::_exit(100);
            if (input_from_pipe) {
                int input[2];
                if (::pipe(input) != 0 || ::dup2(input[0], 0) != 0) ::_exit(102);
            }
            if (own_sigint_handler) {
                struct sigaction action {};
                action.sa_handler = CountSignal;
                ::sigaction(SIGINT, &action, nullptr);
            }
            const PromptAnswer answer = AskPassword(kQuestion);
            struct termios after {};
            ::tcgetattr(1, &after);  // the terminal, also when input is a pipe
            const std::string text = std::to_string(static_cast<int>(answer.problem)) + "\n" +
                                     ((after.c_lflag & ECHO) != 0 ? "1" : "0") + "\n" +
                                     std::to_string(g_handled) + "\n" + answer.password;
            if (::write(report[1], text.data(), text.size()) < 0) ::_exit(101);
            ::_exit(0);
        }
        ::close(report[1]);
        report_ = report[0];
    }

    ~PromptOnTerminal() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        ::close(report_);
        ::close(master_);
        ::close(slave_);
    }
    PromptOnTerminal(const PromptOnTerminal&) = delete;
    PromptOnTerminal& operator=(const PromptOnTerminal&) = delete;

    // Waits for the question on the terminal; false when it does not come.
    bool AwaitQuestion() { return ReadUntil(master_, kQuestion, kDeadline).ends_with(kQuestion); }

    bool EchoOn() const {
        struct termios now {};
        ::tcgetattr(slave_, &now);
        return (now.c_lflag & ECHO) != 0;
    }

    void Type(const std::string& keys) const {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // What the terminal showed since the question, waiting briefly for the echoed line end.
    std::string Shown() const { return ReadUntil(master_, "\n", milliseconds(500)); }

    ChildReport Report() const {
        const std::string text = ReadUntil(report_, "", kDeadline);
        ChildReport report;
        std::size_t start = 0;
        const auto next_line = [&] {
            const std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            return line;
        };
        const std::string problem = next_line();
        if (problem.empty()) return report;
        report.problem = static_cast<PromptProblem>(std::stoi(problem));
        report.echo_after = next_line() == "1";
        report.handled_signals = std::stoi(next_line());
        report.password = text.substr(start);
        return report;
    }

    // The signal that ended the child, 0 when it exited, -1 when it did not end in time.
    int EndingSignal() {
        const auto give_up = Clock::now() + kDeadline;
        while (Clock::now() < give_up) {
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            ::usleep(10000);
        }
        return -1;
    }

    pid_t child() const { return child_; }
    // Whether the terminal echoed before the child was started.
    bool echo_before() const { return echo_before_; }

private:
    int master_ = -1;
    int slave_ = -1;
    int report_ = -1;
    pid_t child_ = -1;
    bool echo_before_ = false;
};

struct TypedCase {
    const char* name;
    std::string keys;
    std::string password;
    PromptProblem problem;
};

class TerminalPromptTypedTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TerminalPromptTypedTest, AsksWithEchoOffAndPutsItBack) {
    PromptOnTerminal terminal;
    ASSERT_TRUE(terminal.echo_before());
    ASSERT_TRUE(terminal.AwaitQuestion());
    EXPECT_FALSE(terminal.EchoOn());

    terminal.Type(GetParam().keys);
    const ChildReport report = terminal.Report();
    EXPECT_EQ(report.problem, GetParam().problem) << ToText(report.problem);
    EXPECT_EQ(report.password, GetParam().password);
    EXPECT_TRUE(report.echo_after);
    EXPECT_TRUE(terminal.EchoOn());
    if (!GetParam().password.empty()) {
        EXPECT_EQ(terminal.Shown().find(GetParam().password), std::string::npos)
            << "the password was shown on the terminal";
    }
    EXPECT_EQ(terminal.EndingSignal(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalPromptTypedTest,
    ::testing::Values(
        TypedCase{"Word", "hunter2\n", "hunter2", PromptProblem::kNone},
        TypedCase{"BlanksKept", " two words \n", " two words ", PromptProblem::kNone},
        // The terminal still edits the line: a typo rubbed out with Backspace is gone.
        TypedCase{"RubbedOutTypo", "huntx\x7fr2\n", "huntr2", PromptProblem::kNone},
        TypedCase{"CtrlDOnEmptyLine", "\x04", "", PromptProblem::kEndOfInput},
        TypedCase{"TooLong", std::string(2000, 'x') + "\n", "", PromptProblem::kTooLong}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

// A signal while the question waits: the terminal gets its echo back, and the signal still
// ends the program as it would have.
struct SignalCase {
    const char* name;
    int signal_number;
    bool from_keyboard;  // Ctrl-C or Ctrl-\ typed on the terminal, rather than kill()
};

class TerminalPromptSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalPromptSignalTest, EchoComesBackAndTheSignalStillEndsTheProgram) {
    PromptOnTerminal terminal;
    ASSERT_TRUE(terminal.AwaitQuestion());
    ASSERT_FALSE(terminal.EchoOn());
    terminal.Type("half a passw");
    if (GetParam().from_keyboard) {
        terminal.Type(GetParam().signal_number == SIGINT ? "\x03" : "\x1c");
    } else {
        ::kill(terminal.child(), GetParam().signal_number);
    }
    EXPECT_EQ(terminal.EndingSignal(), GetParam().signal_number);
    EXPECT_TRUE(terminal.EchoOn());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalPromptSignalTest,
    ::testing::Values(SignalCase{"CtrlC", SIGINT, true}, SignalCase{"CtrlBackslash", SIGQUIT, true},
                      SignalCase{"Terminate", SIGTERM, false}, SignalCase{"HangUp", SIGHUP, false}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

TEST(TerminalPromptTest, ProgramsOwnInterruptHandlerRunsAndTheQuestionEnds) {
    PromptOnTerminal terminal(/*own_sigint_handler=*/true);
    ASSERT_TRUE(terminal.AwaitQuestion());
    terminal.Type("half\x03");
    const ChildReport report = terminal.Report();
    EXPECT_EQ(report.handled_signals, 1);
    EXPECT_EQ(report.problem, PromptProblem::kReadFailed) << ToText(report.problem);
    EXPECT_EQ(report.password, "");
    EXPECT_TRUE(report.echo_after);
    EXPECT_EQ(terminal.EndingSignal(), 0);
}

TEST(TerminalPromptTest, AsksOnTheTerminalWhenInputIsAPipe) {
    PromptOnTerminal terminal(/*own_sigint_handler=*/false, /*input_from_pipe=*/true);
    ASSERT_TRUE(terminal.AwaitQuestion());
    EXPECT_FALSE(terminal.EchoOn());
    terminal.Type("hunter2\n");
    const ChildReport report = terminal.Report();
    EXPECT_EQ(report.problem, PromptProblem::kNone) << ToText(report.problem);
    EXPECT_EQ(report.password, "hunter2");
    EXPECT_TRUE(terminal.EchoOn());
}

TEST(TerminalPromptTest, WithoutATerminalFailsAtOnce) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // A new session has no controlling terminal, as under cron or a service manager.
        ::setsid();
        const PromptAnswer answer = AskPassword(kQuestion);
        const char result = answer.problem == PromptProblem::kNoTerminal ? 'y' : 'n';
        ::_exit(::write(report[1], &result, 1) == 1 ? 0 : 1);
    }
    ::close(report[1]);
    const std::string result = ReadUntil(report[0], "", kDeadline);
    ::close(report[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(result, "y");
}

}  // namespace
}  // namespace vellumark::secrets
