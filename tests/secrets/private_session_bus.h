// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A session bus of the test's own, with nothing on it that the test did not put there: no
// service is started on demand, so "no keyring" means none. Set as the test's session bus
// (DBUS_SESSION_BUS_ADDRESS) for as long as it lives.

#include <memory>
#include <set>
#include <string>

#include "tests/support/background_process.h"
#include "tests/support/temp_folder.h"

namespace vellumark::secrets::testing_support {

class PrivateSessionBus {
public:
    // Starts dbus-daemon; throws std::runtime_error, with its messages, when it does not start.
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }
    const vellumark::testing_support::TempFolder& folder() const { return folder_; }
    // Whether a program owns `name` on the bus now.
    bool HasOwner(const std::string& name) const;
    // The unique names (":1.7" say) of the connections the bus has now, but the one the test
    // asks over. That one stays open while the bus lives: a connection just closed could still
    // be listed.
    std::set<std::string> Connections() const;
    // Waits up to ten seconds for `name` to get an owner; throws, naming `what`, when it does not.
    void AwaitOwner(const std::string& name, const std::string& what) const;

private:
    vellumark::testing_support::TempFolder folder_;
    std::string address_;
    std::string previous_address_;
    bool had_address_ = false;
    std::unique_ptr<vellumark::testing_support::BackgroundProcess> daemon_;
    // The connection Connections() asks over, made at its first question.
    class Questions;
    mutable std::unique_ptr<Questions> questions_;
};

// gnome-keyring-daemon offering the Secret Service on `bus`, its login keyring unlocked, its
// files in the bus's folder.
class KeyringDaemon {
public:
    explicit KeyringDaemon(const PrivateSessionBus& bus);

private:
    std::unique_ptr<vellumark::testing_support::BackgroundProcess> daemon_;
};

// A program that takes the Secret Service's name on `bus` and then stops dead (SIGSTOP): every
// call to the keyring reaches it and none is ever answered.
class SilentSecretService {
public:
    SilentSecretService(const PrivateSessionBus& bus, const std::string& squatter_program);

private:
    std::unique_ptr<vellumark::testing_support::BackgroundProcess> squatter_;
};

inline constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

}  // namespace vellumark::secrets::testing_support
