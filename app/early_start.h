// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <thread>

namespace vellumark {

// Takes two slow first steps of the window's start-up on a thread of its own while the program
// goes on starting: made just before QApplication, whose X connection and plugins keep the
// main thread busy long enough to hide both. Each step is done once per process, and whoever
// asks later finds it done:
// - fontconfig reads its configuration, a few milliseconds of parsing XML files that would
//   otherwise come with the window's first font, when nothing of the window can be laid out;
// - Qt connects to the session bus (or finds there is none), which its accessibility bridge
//   does when the window's first control is made: over a millisecond, mostly spent waiting,
//   for the bus's reply or for the helper program that looks for a bus to fail.
// The thread starts on another core than the caller's: on the caller's it took turns with
// making the X connection, and gained little. Wait() (or the destructor) waits for it to end.
// Without a thread to spare, the steps are taken at once.
class EarlyStart {
public:
    EarlyStart();
    ~EarlyStart();
    EarlyStart(const EarlyStart&) = delete;
    EarlyStart& operator=(const EarlyStart&) = delete;

    void Wait();

private:
    std::jthread helper_;
};

}  // namespace vellumark
