// SPDX-License-Identifier: GPL-3.0-or-later
#include "secrets/keyring.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace vellumark::secrets {
namespace {

// How long a cancelled call may take to wind down before it is left behind.
constexpr guint kWindDownMilliseconds = 1000;

const SecretSchema& SiteSchema() {
    static const SecretSchema schema = {kSiteSchemaName.data(),
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return schema;
}

// The session bus's address as D-Bus itself finds it, but without X11's autolaunch, which
// starts a bus of its own and may block; empty when there is none. GLib looks again for
// itself: this only tells whether there is anything to look for.
std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0')
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat status {};
        if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            return "unix:path=" + socket;
    }
    return {};
}

enum class Operation { kStore, kLookUp, kRemove };

// One call to the Secret Service, on a main context of its own so that the program's main loop
// (if any) plays no part. The steps chain through callbacks: reach the bus, open the service,
// then store, look up or clear.
class KeyringCall {
public:
    KeyringCall(Operation operation, const SiteKey& site, std::string_view password)
        : operation_(operation),
          site_(site),
          port_text_(std::to_string(site.port)),
          password_(password),
          context_(g_main_context_new()),
          cancellable_(g_cancellable_new()) {}

    ~KeyringCall() {
        if (service_ != nullptr) g_object_unref(service_);
        if (connection_ != nullptr) g_object_unref(connection_);
        // Lets what the unrefs queued run before the context goes.
        while (g_main_context_iteration(context_, FALSE) != FALSE) {
        }
        g_object_unref(cancellable_);
        g_main_context_unref(context_);
    }
    KeyringCall(const KeyringCall&) = delete;
    KeyringCall& operator=(const KeyringCall&) = delete;

    // Runs the call to its end, or to the deadline and a short wind-down after it. Returns
    // false when even the wind-down did not end it: the call must then be left alive, since
    // its callbacks may still come.
    bool Run(std::chrono::milliseconds deadline) {
        g_main_context_push_thread_default(context_);
        GSource* alarm = g_timeout_source_new(static_cast<guint>(deadline.count()));
        g_source_set_callback(alarm, &KeyringCall::OnDeadline, this, nullptr);
        g_source_attach(alarm, context_);

        const std::string address = SessionBusAddress();
        if (address.empty()) {
            Finish(KeyringStatus::kNoKeyring, "no session bus is running");
        } else {
            g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &KeyringCall::OnConnected, this);
        }
        while (!done_ && !abandoned_)
            g_main_context_iteration(context_, TRUE);
        g_source_destroy(alarm);
        g_source_unref(alarm);
        g_main_context_pop_thread_default(context_);
        return done_;
    }

    KeyringResult TakeResult() { return std::move(result_); }

private:
    static gboolean OnDeadline(gpointer self_pointer) {
        auto* self = static_cast<KeyringCall*>(self_pointer);
        self->timed_out_ = true;
        g_cancellable_cancel(self->cancellable_);
        GSource* wind_down = g_timeout_source_new(kWindDownMilliseconds);
        g_source_set_callback(wind_down, &KeyringCall::OnWindDownOver, self, nullptr);
        g_source_attach(wind_down, self->context_);
        g_source_unref(wind_down);
        return G_SOURCE_REMOVE;
    }

    static gboolean OnWindDownOver(gpointer self_pointer) {
        static_cast<KeyringCall*>(self_pointer)->abandoned_ = true;
        return G_SOURCE_REMOVE;
    }

    static void OnConnected(GObject*, GAsyncResult* result, gpointer self_pointer) {
        auto* self = static_cast<KeyringCall*>(self_pointer);
        GError* error = nullptr;
        self->connection_ = g_bus_get_finish(result, &error);
        if (self->connection_ == nullptr) {
            // A bus that cannot be reached is no keyring, unless it was our own deadline.
            self->FinishWithError(error, KeyringStatus::kNoKeyring);
            return;
        }
        // libsecret talks over the process's shared session bus connection, which by default
        // ends the process with SIGTERM when the bus goes away. A vanished keyring is a
        // failed look-up for us, not a reason to die.
        g_dbus_connection_set_exit_on_close(self->connection_, FALSE);
        // A service object of our own rather than the shared one, which would outlive a bus
        // that restarted under it.
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                            self->cancellable_, &KeyringCall::OnService, self);
    }

    static void OnService(GObject*, GAsyncResult* result, gpointer self_pointer) {
        auto* self = static_cast<KeyringCall*>(self_pointer);
        GError* error = nullptr;
        self->service_ = secret_service_open_finish(result, &error);
        if (self->service_ == nullptr) {
            self->FinishWithError(error, KeyringStatus::kFailed);
            return;
        }
        self->StartOperation();
    }

    void StartOperation() {
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("protocol"),
                            const_cast<char*>(site_.protocol.c_str()));
        g_hash_table_insert(attributes, const_cast<char*>("host"),
                            const_cast<char*>(site_.host.c_str()));
        g_hash_table_insert(attributes, const_cast<char*>("port"),
                            const_cast<char*>(port_text_.c_str()));
        g_hash_table_insert(attributes, const_cast<char*>("user"),
                            const_cast<char*>(site_.user.c_str()));
        switch (operation_) {
            case Operation::kStore: {
                const std::string label = "Vellumark: " + site_.user + "@" + site_.host;
                SecretValue* value = secret_value_new(
                    password_.data(), static_cast<gssize>(password_.size()), "text/plain");
                secret_service_store(service_, &SiteSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                     label.c_str(), value, cancellable_, &KeyringCall::OnStored,
                                     this);
                secret_value_unref(value);
                break;
            }
            case Operation::kLookUp:
                secret_service_lookup(service_, &SiteSchema(), attributes, cancellable_,
                                      &KeyringCall::OnLookedUp, this);
                break;
            case Operation::kRemove:
                secret_service_clear(service_, &SiteSchema(), attributes, cancellable_,
                                     &KeyringCall::OnRemoved, this);
                break;
        }
        g_hash_table_unref(attributes);
    }

    static void OnStored(GObject*, GAsyncResult* result, gpointer self_pointer) {
        auto* self = static_cast<KeyringCall*>(self_pointer);
        GError* error = nullptr;
        if (secret_service_store_finish(self->service_, result, &error) == FALSE) {
            self->FinishWithError(error, KeyringStatus::kFailed);
            return;
        }
        self->Finish(KeyringStatus::kDone, {});
    }

    static void OnLookedUp(GObject*, GAsyncResult* result, gpointer self_pointer) {
        auto* self = static_cast<KeyringCall*>(self_pointer);
        GError* error = nullptr;
        SecretValue* value = secret_service_lookup_finish(self->service_, result, &error);
        if (error != nullptr) {
            self->FinishWithError(error, KeyringStatus::kFailed);
            return;
        }
        if (value == nullptr) {
            self->Finish(KeyringStatus::kNotStored, {});
            return;
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        self->result_.password.assign(bytes, length);
        secret_value_unref(value);
        self->Finish(KeyringStatus::kDone, {});
    }

    static void OnRemoved(GObject*, GAsyncResult* result, gpointer self_pointer) {
        auto* self = static_cast<KeyringCall*>(self_pointer);
        GError* error = nullptr;
        const gboolean removed = secret_service_clear_finish(self->service_, result, &error);
        if (error != nullptr) {
            self->FinishWithError(error, KeyringStatus::kFailed);
            return;
        }
        self->Finish(removed != FALSE ? KeyringStatus::kDone : KeyringStatus::kNotStored, {});
    }

    // Sorts an error into what the caller can act on, and frees it.
    void FinishWithError(GError* error, KeyringStatus otherwise) {
        KeyringStatus status = otherwise;
        if (timed_out_ && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE) {
            status = KeyringStatus::kNoAnswer;
        } else if (error->domain == G_DBUS_ERROR) {
            switch (error->code) {
                case G_DBUS_ERROR_SERVICE_UNKNOWN:
                case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
                case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
                case G_DBUS_ERROR_SPAWN_FAILED:
                case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
                case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                    status = KeyringStatus::kNoKeyring;
                    break;
                case G_DBUS_ERROR_NO_REPLY:
                case G_DBUS_ERROR_TIMEOUT:
                case G_DBUS_ERROR_TIMED_OUT:
                    status = KeyringStatus::kNoAnswer;
                    break;
                default:
                    break;
            }
        }
        std::string detail = error->message != nullptr ? error->message : "";
        g_error_free(error);
        Finish(status, std::move(detail));
    }

    void Finish(KeyringStatus status, std::string detail) {
        result_.status = status;
        result_.detail = std::move(detail);
        if (status != KeyringStatus::kDone) result_.password.clear();
        done_ = true;
    }

    Operation operation_;
    const SiteKey& site_;
    std::string port_text_;
    std::string_view password_;
    GMainContext* context_;
    GCancellable* cancellable_;
    GDBusConnection* connection_ = nullptr;
    SecretService* service_ = nullptr;
    KeyringResult result_;
    bool done_ = false;
    bool timed_out_ = false;
    bool abandoned_ = false;
};

KeyringResult RunCall(Operation operation, const SiteKey& site, std::string_view password,
                      std::chrono::milliseconds deadline) {
    auto* call = new KeyringCall(operation, site, password);
    if (!call->Run(deadline)) {
        // Its callbacks may still come on a context no one runs: leaving it is the safe end
        // of a service that ignores even a cancel.
        return {KeyringStatus::kNoAnswer, {}, "the keyring service did not answer"};
    }
    KeyringResult result = call->TakeResult();
    delete call;
    return result;
}

}  // namespace

KeyringResult StorePassword(const SiteKey& site, std::string_view password,
                            std::chrono::milliseconds deadline) {
    return RunCall(Operation::kStore, site, password, deadline);
}

KeyringResult LookUpPassword(const SiteKey& site, std::chrono::milliseconds deadline) {
    return RunCall(Operation::kLookUp, site, {}, deadline);
}

KeyringResult RemovePassword(const SiteKey& site, std::chrono::milliseconds deadline) {
    return RunCall(Operation::kRemove, site, {}, deadline);
}

}  // namespace vellumark::secrets
