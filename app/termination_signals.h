// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vellumark {

// Ends the program when it receives SIGTERM, SIGINT or SIGHUP, as a closed main window does:
// on the event loop's thread it runs `before_exit` (which stops work under way) and then ends
// every running event loop, so the windows are destroyed and the settings saved. Without it
// those signals kill the program on the spot and the settings are lost; a session that logs out,
// a `kill` and Ctrl+C in a terminal all mean "please end". Only one may exist at a time; the
// signals take their default actions again when it goes.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> before_exit, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void TakeRequests();

    std::function<void()> before_exit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vellumark
