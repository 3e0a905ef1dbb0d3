// SPDX-License-Identifier: GPL-3.0-or-later
#include "secrets/terminal_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigaction, not in <csignal>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/file_descriptor.h"
#include "core/write_all.h"

namespace vellumark::secrets {
namespace {

// The signals after which the terminal must not be left without echo.
constexpr std::array<int, 4> kRestoringSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a signal handler needs to put the terminal back: only plain data, set before the
// handlers are installed and cleared after they are removed. One question at a time.
struct PendingRestore {
    int terminal = -1;
    struct termios saved {};
    // Written to by the handler, so that a signal the program handles itself ends the wait
    // for the line even when it comes just before the read starts.
    int wake_up = -1;
    std::array<struct sigaction, kRestoringSignals.size()> previous{};
    std::array<bool, kRestoringSignals.size()> installed{};
};
PendingRestore g_pending;

void PutBackHandlers() {
    for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) {
        if (g_pending.installed[i])
            ::sigaction(kRestoringSignals[i], &g_pending.previous[i], nullptr);
        g_pending.installed[i] = false;
    }
}

// Async-signal-safe: tcsetattr, sigaction and raise are. The signal stays blocked until the
// handler returns, and is then delivered under the handler the program had before.
extern "C" void RestoreTerminalAndRaise(int signal_number) {
    const int saved_errno = errno;
    ::tcsetattr(g_pending.terminal, TCSAFLUSH, &g_pending.saved);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pending.wake_up, &byte, 1);
    PutBackHandlers();
    ::raise(signal_number);
    errno = saved_errno;
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndRaise;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : kRestoringSignals)
        sigaddset(&action.sa_mask, signal_number);
    // No SA_RESTART: a signal the program handles itself must end the read, not resume it.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) {
        struct sigaction previous {};
        ::sigaction(kRestoringSignals[i], nullptr, &previous);
        // A signal the program ignores stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        g_pending.previous[i] = previous;
        g_pending.installed[i] = ::sigaction(kRestoringSignals[i], &action, nullptr) == 0;
    }
}

// One line from the terminal, without its line end; kReadFailed as soon as `wake_up` is
// readable (a signal came).
PromptAnswer ReadLine(int terminal, int wake_up) {
    PromptAnswer answer;
    bool too_long = false;
    for (;;) {
        std::array<pollfd, 2> waits = {pollfd{terminal, POLLIN, 0}, pollfd{wake_up, POLLIN, 0}};
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            // The handler has written to the pipe before the poll was interrupted.
            if (errno == EINTR) continue;
            answer.password.clear();
            answer.problem = PromptProblem::kReadFailed;
            return answer;
        }
        if (waits[1].revents != 0) {
            answer.password.clear();
            answer.problem = PromptProblem::kReadFailed;
            return answer;
        }
        if (waits[0].revents == 0) continue;
        char byte = 0;
        const ssize_t count = ::read(terminal, &byte, 1);
        if (count < 0) {
            answer.password.clear();
            answer.problem = PromptProblem::kReadFailed;
            return answer;
        }
        if (count == 0) {
            if (answer.password.empty() && !too_long) {
                answer.problem = PromptProblem::kEndOfInput;
                return answer;
            }
            break;
        }
        if (byte == '\n') break;
        if (answer.password.size() == kMaxPasswordBytes) {
            too_long = true;
            answer.password.clear();
        }
        if (!too_long) answer.password += byte;
    }
    if (too_long) answer.problem = PromptProblem::kTooLong;
    if (!answer.password.empty() && answer.password.back() == '\r') answer.password.pop_back();
    return answer;
}

}  // namespace

std::string_view ToText(PromptProblem problem) {
    switch (problem) {
        case PromptProblem::kNone:
            return "answered";
        case PromptProblem::kNoTerminal:
            return "no terminal to ask for the password on";
        case PromptProblem::kEndOfInput:
            return "no password was typed";
        case PromptProblem::kTooLong:
            return "the password typed is too long";
        case PromptProblem::kReadFailed:
            return "the password could not be read from the terminal";
    }
    return "the password could not be read from the terminal";
}

PromptAnswer AskPassword(std::string_view question) {
    const FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    struct termios saved {};
    if (!terminal.is_open() || ::tcgetattr(terminal.get(), &saved) != 0)
        return {{}, PromptProblem::kNoTerminal};

    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    // The user still sees the line end, so the next output starts on a line of its own.
    quiet.c_lflag |= ECHONL;

    int wake_up[2];
    if (::pipe2(wake_up, O_CLOEXEC | O_NONBLOCK) != 0) return {{}, PromptProblem::kReadFailed};
    const FileDescriptor wake_up_read(wake_up[0]);
    const FileDescriptor wake_up_write(wake_up[1]);

    g_pending.terminal = terminal.get();
    g_pending.saved = saved;
    g_pending.wake_up = wake_up_write.get();
    InstallHandlers();
    PromptAnswer answer;
    if (::tcsetattr(terminal.get(), TCSAFLUSH, &quiet) != 0 ||
        !WriteAll(terminal.get(), question)) {
        answer.problem = PromptProblem::kReadFailed;
    } else {
        answer = ReadLine(terminal.get(), wake_up_read.get());
    }
    ::tcsetattr(terminal.get(), TCSAFLUSH, &saved);
    PutBackHandlers();
    g_pending.terminal = -1;
    g_pending.wake_up = -1;
    return answer;
}

}  // namespace vellumark::secrets
