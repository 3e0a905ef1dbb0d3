// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A site's password in the desktop's keyring (GNOME Keyring, KeePassXC, KWallet: whatever
// offers the Secret Service on the session bus), filed under our own schema by the attributes
// that name the site. Each call gives up at its deadline, so a stuck or missing service never
// holds the program up; the caller then asks on the terminal or in a dialog instead.

#include <chrono>
#include <string>
#include <string_view>

namespace vellumark::secrets {

// The schema the passwords are filed under; its attributes are those of SiteKey.
inline constexpr std::string_view kSiteSchemaName = "org.vellumark.ScriptCreator.Site";

// What tells one site's password from another's.
struct SiteKey {
    std::string protocol;  // "sftp", "ftps", "webdav"...
    std::string host;
    int port = 0;
    std::string user;
};

enum class KeyringStatus {
    kDone,       // stored, found or removed
    kNotStored,  // the keyring answered: it holds no password for this site
    kNoKeyring,  // no session bus, or nothing on it offers the Secret Service
    kNoAnswer,   // the service did not answer before the deadline (stuck, or a prompt open)
    kFailed,     // the service answered with an error: locked, refused, a dismissed prompt
};

// "done", "no password stored", "no keyring is running"... for a message to the user.
std::string_view ToText(KeyringStatus status);

struct KeyringResult {
    KeyringStatus status = KeyringStatus::kFailed;
    std::string password;  // what a look-up found; empty otherwise
    std::string detail;    // the service's own words on a failure, for the user; else empty

    bool ok() const { return status == KeyringStatus::kDone; }
};

inline constexpr std::chrono::milliseconds kDefaultKeyringDeadline{5000};

// Files the password under the site's attributes, replacing the one stored before.
KeyringResult StorePassword(const SiteKey& site, std::string_view password,
                            std::chrono::milliseconds deadline = kDefaultKeyringDeadline);
// The stored password of the site (kNotStored when there is none).
KeyringResult LookUpPassword(const SiteKey& site,
                             std::chrono::milliseconds deadline = kDefaultKeyringDeadline);
// Removes the site's password (kNotStored when there was none).
KeyringResult RemovePassword(const SiteKey& site,
                             std::chrono::milliseconds deadline = kDefaultKeyringDeadline);

}  // namespace vellumark::secrets
