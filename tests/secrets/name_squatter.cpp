// SPDX-License-Identifier: GPL-3.0-or-later
// name_squatter ADDRESS NAME: takes NAME on the bus at ADDRESS, then stops itself (SIGSTOP),
// so that the bus hands it every call to NAME and no answer ever comes. Killed by the test.
#include <gio/gio.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX raise of SIGSTOP

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: name_squatter ADDRESS NAME\n", stderr);
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        argv[1],
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        std::fprintf(stderr, "cannot connect: %s\n", error->message);
        return 1;
    }
    // Flag 4: do not queue; fail at once when someone else owns the name.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", argv[2], 4U), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) {
        std::fprintf(stderr, "cannot take the name: %s\n", error->message);
        return 1;
    }
    g_variant_unref(reply);
    std::puts("stopping");
    std::fflush(stdout);
    raise(SIGSTOP);
    return 0;
}
