// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/secrets/private_session_bus.h"

#include <gio/gio.h>

#include <cstdlib>
#include <stdexcept>

namespace vellumark::secrets::testing_support {
namespace {

GDBusConnection* ConnectToBus(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// Takes over `arguments` when they are floating, as g_variant_new returns them, so callers don't
// unref them. The reply belongs to the caller; it is null on an error, after 1000 ms without an
// answer, or when its type is not `reply_type`.
GVariant* CallBus(GDBusConnection* connection, const char* method, GVariant* arguments,
                  const GVariantType* reply_type) {
    return g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, arguments, reply_type,
                                       G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
}

void Close(GDBusConnection* connection) {
    // Closed explicitly, since dropping a reference closes nothing while another holder remains.
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

using vellumark::testing_support::BackgroundProcess;
using vellumark::testing_support::BackgroundProcessOptions;
using vellumark::testing_support::WaitUntil;

constexpr std::chrono::seconds kStartDeadline{10};

// Anyone may own and call anything; no <servicedir>, so nothing is started on demand.
std::string BusConfiguration(const std::string& socket) {
    // dbus-daemon refuses names that no policy lets a client own; without the own rule neither the
    // keyring daemon nor the silent service could take theirs.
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

// The environment is changed last: when the constructor throws, the destructor does not run, and
// nothing would put the old address back.
PrivateSessionBus::PrivateSessionBus() {
    const std::string socket = folder_.Child("bus");
    address_ = "unix:path=" + socket;
    const std::string config = folder_.WriteFile("bus.conf", BusConfiguration(socket));
    daemon_ = std::make_unique<BackgroundProcess>(BackgroundProcessOptions{
        .argv = {"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config},
        .output_path = folder_.Child("bus.log")});
    // The bus owns org.freedesktop.DBus itself, so an owner means that it answers. A daemon that
    // exits early also ends the wait, with true, which is why Running() is asked once more
    // afterwards.
    if (!WaitUntil([&] { return HasOwner("org.freedesktop.DBus") || !daemon_->Running(); },
                   kStartDeadline) ||
        !daemon_->Running())
        throw std::runtime_error("dbus-daemon did not start: " + daemon_->Output());

    // Copied before setenv, which may invalidate the pointer from getenv. The flag tells an unset
    // variable from one set to an empty string, so each is restored as it was.
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS"); previous != nullptr) {
        had_address_ = true;
        previous_address_ = previous;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

// Owns its connection and closes it once, hence no copies. Defined above the bus's destructor,
// where unique_ptr needs the complete type.
class PrivateSessionBus::Questions {
public:
    explicit Questions(GDBusConnection* connection) : connection_(connection) {}
    ~Questions() { Close(connection_); }
    Questions(const Questions&) = delete;
    Questions& operator=(const Questions&) = delete;

    GDBusConnection* connection() const { return connection_; }

private:
    GDBusConnection* connection_;
};

// The body runs before the members go, in reverse order: questions_ closes its connection while
// daemon_ still runs, and folder_ goes last. Buses whose lifetimes overlap must end in reverse
// order of creation, or a stale address is restored.
PrivateSessionBus::~PrivateSessionBus() {
    if (had_address_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

bool PrivateSessionBus::HasOwner(const std::string& name) const {
    GDBusConnection* connection = ConnectToBus(address_);
    if (connection == nullptr) return false;
    GVariant* reply = CallBus(connection, "NameHasOwner", g_variant_new("(s)", name.c_str()),
                              G_VARIANT_TYPE("(b)"));
    // "b" writes a gboolean, which is an int; a C++ bool would be too small for it.
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    Close(connection);
    return owned != FALSE;
}

std::set<std::string> PrivateSessionBus::Connections() const {
    if (questions_ == nullptr) {
        GDBusConnection* connection = ConnectToBus(address_);
        if (connection == nullptr) throw std::runtime_error("the test's bus does not answer");
        questions_ = std::make_unique<Questions>(connection);
    }
    GVariant* reply =
        CallBus(questions_->connection(), "ListNames", nullptr, G_VARIANT_TYPE("(as)"));
    if (reply == nullptr) throw std::runtime_error("the test's bus does not list its names");
    std::set<std::string> connections;
    GVariantIter* names = nullptr;
    const gchar* name = nullptr;
    // "as" allocates the iterator, freed below. The "&s" strings point into `reply`, so the set
    // copies them before the reply is released.
    g_variant_get(reply, "(as)", &names);
    // With ":1.0", ":1.3" and "org.freedesktop.DBus" listed and ":1.3" asking, the result is just
    // ":1.0".
    const std::string asking = g_dbus_connection_get_unique_name(questions_->connection());
    // Each connection has a unique name, beginning with ':'; the others are names taken.
    while (g_variant_iter_next(names, "&s", &name) != FALSE) {
        if (name[0] == ':' && asking != name) connections.insert(name);
    }
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return connections;
}

void PrivateSessionBus::AwaitOwner(const std::string& name, const std::string& what) const {
    if (!WaitUntil([&] { return HasOwner(name); }, kStartDeadline))
        throw std::runtime_error(what + " did not take " + name + " on the test's bus");
}

// Returns only once the name is owned, so a test's first call already finds the service. The bus
// must outlive this object, as the daemon's files lie in its folder.
KeyringDaemon::KeyringDaemon(const PrivateSessionBus& bus) {
    const auto& folder = bus.folder();
    const std::string runtime = folder.MakeFolder("runtime");
    // In the foreground the daemon stays the direct child that daemon_ holds. The data and home
    // folders keep it off the keyrings of whoever runs the test.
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
    // Owning the name is not enough: while the program still runs, its D-Bus thread could turn a
    // call down with an error, and that is an answer. It prints "stopping" after taking the name,
    // just before SIGSTOP.
    if (!squatter_->WaitForOutput("stopping", kStartDeadline))
        throw std::runtime_error("the silent service did not stop: " + squatter_->Output());
}

}  // namespace vellumark::secrets::testing_support
