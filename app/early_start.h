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
// - Qt connects to the session bus, which its accessibility bridge does when the window's
//   first control is made, mostly waiting for the bus's replies. Only where
//   SessionBusWithoutLaunching(): otherwise D-Bus would look for a bus by starting a program
//   (dbus-launch), forking this process while the main thread is in the middle of making
//   QApplication, and a child forked while another thread holds a lock it then needs can hang
//   for good (it did, under the address sanitizer's allocator). Left to Qt, the fork comes
//   while the main thread waits for it.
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

// Whether D-Bus finds the session bus without starting a program: its address is given and
// names no transport that starts one (autolaunch:, unixexec:), or, with no address given, the
// user's runtime folder holds the bus's socket, as D-Bus looks there next. Reads the
// environment: call it before other threads may change it.
bool SessionBusWithoutLaunching();

}  // namespace vellumark
