#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vellumark {

// Runs `on_request` on the event loop's thread when the process receives SIGTERM, SIGINT or
// SIGHUP. Without it those signals kill the program on the spot and the settings are lost; a
// session that logs out, a `kill` and Ctrl+C in a terminal all mean "please end". Only one
// may exist at a time; the signals take their default actions again when it goes.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> on_request, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void TakeRequests();

    std::function<void()> on_request_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vellumark
