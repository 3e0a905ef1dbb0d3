// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/termination_signals.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigaction, not in <csignal>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>

namespace vellumark {
namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may do almost nothing, so it only writes a byte that wakes the event loop.
int request_pipe[2] = {-1, -1};

extern "C" void NoteEndRequest(int) {
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(request_pipe[1], &byte, 1);
    errno = saved_errno;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : kEndSignals)
        sigaction(signal_number, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> before_exit, QObject* parent)
    : QObject(parent), before_exit_(std::move(before_exit)) {
    // Without the pipe the signals keep their default action: ending at once, as before.
    if (pipe2(request_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(request_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::TakeRequests);
    SetHandler(NoteEndRequest);
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) return;
    SetHandler(SIG_DFL);
    delete notifier_;
    close(request_pipe[0]);
    close(request_pipe[1]);
    request_pipe[0] = request_pipe[1] = -1;
}

void TerminationSignals::TakeRequests() {
    char bytes[16];
    while (read(request_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (before_exit_) before_exit_();
    // Not quit(): that first asks every window to close, and a window may refuse (the update
    // dialog does while its run winds down), which would leave the program running.
    QCoreApplication::exit(0);
}

}  // namespace vellumark
