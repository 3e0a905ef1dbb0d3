// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Asking for a password on the controlling terminal, as ssh and sudo do: the question and the
// answer go through /dev/tty, not standard input and output, so they work inside a pipeline.

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumark::secrets {

enum class PromptProblem {
    kNone,
    kNoTerminal,  // the process has no controlling terminal (a service, cron, a pipeline in CI)
    kEndOfInput,  // the terminal was closed, or Ctrl-D on an empty line
    kTooLong,     // a line longer than kMaxPasswordBytes
    kReadFailed,  // an I/O error, or a signal the program handles itself
};

// "no terminal to ask on", ... for a message to the user.
std::string_view ToText(PromptProblem problem);

inline constexpr std::size_t kMaxPasswordBytes = 1024;

struct PromptAnswer {
    std::string password;
    PromptProblem problem = PromptProblem::kNone;

    bool ok() const { return problem == PromptProblem::kNone; }
};

// Writes `question` to the terminal and reads one line with echo off. The terminal's settings
// come back as they were when the line is read, and also when SIGINT, SIGTERM, SIGHUP or SIGQUIT
// arrives meanwhile; the signal is then raised again, so it does what it would have done.
PromptAnswer AskPassword(std::string_view question);

}  // namespace vellumark::secrets
