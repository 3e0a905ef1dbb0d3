// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/early_start.h"

#include <fontconfig/fontconfig.h>

#include <QDBusConnection>
#include <QThread>
#include <system_error>

#include "core/usable_cores.h"

namespace vellumark {
namespace {

// The fonts first: the window needs them first, and a bus slow to answer then holds up only
// what would have waited for it anyway, the window's first control.
void TakeEarlySteps() {
    // FcInit loads the configuration and the font caches it names, and makes them the current
    // configuration; later calls, Qt's among them, find it there.
    FcInit();
    // Qt keeps the default session bus connection, made or failed, for the rest of the process:
    // the accessibility bridge then finds it ready. The connection is made on Qt's own D-Bus
    // thread whichever thread asks.
    QDBusConnection::sessionBus();
}

}  // namespace

EarlyStart::EarlyStart() {
    // Until QApplication is made, Qt takes the first thread that asks it about threads for the
    // main one: let that be this one, not the helper.
    QThread::currentThread();
    try {
        helper_ = HelperPlacement().Start(1, TakeEarlySteps);
    } catch (const std::system_error&) {
        // No thread to spare: take them here, as the window would have.
        TakeEarlySteps();
    }
}

EarlyStart::~EarlyStart() {
    Wait();
}

void EarlyStart::Wait() {
    if (helper_.joinable()) helper_.join();
}

}  // namespace vellumark
