// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/early_start.h"

#include <fontconfig/fontconfig.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QThread>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "core/usable_cores.h"

namespace vellumark {
namespace {

// The fonts first: the window needs them first, and a bus slow to answer then holds up only
// what would have waited for it anyway, the window's first control.
void TakeEarlySteps(bool connect_session_bus) {
    // FcInit loads the configuration and the font caches it names, and makes them the current
    // configuration; later calls, Qt's among them, find it there.
    FcInit();
    // Qt keeps the default session bus connection for the rest of the process: the
    // accessibility bridge then finds it ready. The connection is made on Qt's own D-Bus
    // thread whichever thread asks.
    if (connect_session_bus) QDBusConnection::sessionBus();
}

}  // namespace

bool SessionBusWithoutLaunching() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        const std::string_view given(address);
        return given.find("autolaunch:") == std::string_view::npos &&
               given.find("unixexec:") == std::string_view::npos;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    struct stat bus {};
    const std::string socket = std::string(runtime) + "/bus";
    return ::stat(socket.c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == ::getuid();
}

EarlyStart::EarlyStart() {
    // Until QApplication is made, Qt takes the first thread that asks it about threads for the
    // main one: let that be this one, not the helper.
    QThread::currentThread();
    const bool connect_session_bus = SessionBusWithoutLaunching();
    try {
        helper_ = HelperPlacement().Start(
            1, [connect_session_bus] { TakeEarlySteps(connect_session_bus); });
    } catch (const std::system_error&) {
        // No thread to spare: take them here, as the window would have.
        TakeEarlySteps(connect_session_bus);
    }
}

EarlyStart::~EarlyStart() {
    Wait();
}

void EarlyStart::Wait() {
    if (helper_.joinable()) helper_.join();
}

}  // namespace vellumark
