// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/secrets/private_session_bus.h"

#include <gio/gio.h>

#include <cstdlib>
#include <stdexcept>

namespace vellumark::secrets::testing_support {
namespace {

using vellumark::testing_support::BackgroundProcess;
using vellumark::testing_support::BackgroundProcessOptions;
using vellumark::testing_support::WaitUntil;

constexpr std::chrono::seconds kStartDeadline{10};

// Anyone may own and call anything; no <servicedir>, so nothing is started on demand.
std::string BusConfiguration(const std::string& socket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow user=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    const std::string socket = folder_.Child("bus");
    address_ = "unix:path=" + socket;
    const std::string config = folder_.WriteFile("bus.conf", BusConfiguration(socket));
    daemon_ = std::make_unique<BackgroundProcess>(BackgroundProcessOptions{
        .argv = {"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config},
        .output_path = folder_.Child("bus.log")});
    if (!WaitUntil([&] { return HasOwner("org.freedesktop.DBus") || !daemon_->Running(); },
                   kStartDeadline) ||
        !daemon_->Running())
        throw std::runtime_error("dbus-daemon did not start: " + daemon_->Output());

    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS"); previous != nullptr) {
        had_address_ = true;
        previous_address_ = previous;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (had_address_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

namespace {

// Calls `method` of the bus itself over a connection of its own; the reply (null when there is
// none) goes to `read`, with the asking connection's unique name.
template <typename Read>
void AskBus(const std::string& address, const char* method, GVariant* arguments,
            const GVariantType* reply_type, Read read) {
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection == nullptr) {
        if (arguments != nullptr) g_variant_unref(g_variant_ref_sink(arguments));
        read(nullptr, "");
        return;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        arguments, reply_type, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    read(reply, g_dbus_connection_get_unique_name(connection));
    if (reply != nullptr) g_variant_unref(reply);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

}  // namespace

bool PrivateSessionBus::HasOwner(const std::string& name) const {
    gboolean owned = FALSE;
    AskBus(address_, "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
           [&](GVariant* reply, const std::string&) {
               if (reply != nullptr) g_variant_get(reply, "(b)", &owned);
           });
    return owned != FALSE;
}

int PrivateSessionBus::OtherConnections() const {
    int connections = 0;
    AskBus(address_, "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
           [&](GVariant* reply, const std::string& asking) {
               if (reply == nullptr) return;
               GVariantIter* names = nullptr;
               const gchar* name = nullptr;
               g_variant_get(reply, "(as)", &names);
               // Each connection has a unique name, ":1.7" say; other names are ones taken.
               while (g_variant_iter_next(names, "&s", &name)) {
                   if (name[0] == ':' && asking != name) ++connections;
               }
               g_variant_iter_free(names);
           });
    return connections;
}

void PrivateSessionBus::AwaitOwner(const std::string& name, const std::string& what) const {
    if (!WaitUntil([&] { return HasOwner(name); }, kStartDeadline))
        throw std::runtime_error(what + " did not take " + name + " on the test's bus");
}

KeyringDaemon::KeyringDaemon(const PrivateSessionBus& bus) {
    const auto& folder = bus.folder();
    const std::string runtime = folder.MakeFolder("runtime");
    daemon_ = std::make_unique<BackgroundProcess>(BackgroundProcessOptions{
        .argv = {"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock",
                 "--components=secrets"},
        .environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "XDG_RUNTIME_DIR=" + runtime,
                        "XDG_DATA_HOME=" + folder.MakeFolder("data"),
                        "HOME=" + folder.MakeFolder("home")},
        // The login keyring's password, on standard input as --unlock wants it.
        .input = "keyring-test-password",
        .output_path = folder.Child("keyring.log")});
    bus.AwaitOwner(kSecretServiceName, "gnome-keyring-daemon (" + daemon_->Output() + ")");
}

SilentSecretService::SilentSecretService(const PrivateSessionBus& bus,
                                         const std::string& squatter_program) {
    squatter_ = std::make_unique<BackgroundProcess>(
        BackgroundProcessOptions{.argv = {squatter_program, bus.address(), kSecretServiceName},
                                 .output_path = bus.folder().Child("squatter.log")});
    bus.AwaitOwner(kSecretServiceName, "the silent service (" + squatter_->Output() + ")");
    if (!squatter_->WaitForOutput("stopping", kStartDeadline))
        throw std::runtime_error("the silent service did not stop: " + squatter_->Output());
}

}  // namespace vellumark::secrets::testing_support
