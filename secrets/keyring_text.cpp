// SPDX-License-Identifier: GPL-3.0-or-later
// The keyring's outcomes in words, apart from the calls to libsecret, so that a window can show
// them without linking it.
#include "secrets/keyring.h"

namespace vellumark::secrets {

std::string_view ToText(KeyringStatus status) {
    switch (status) {
        case KeyringStatus::kDone:
            return "done";
        case KeyringStatus::kNotStored:
            return "no password stored for this site";
        case KeyringStatus::kNoKeyring:
            return "no keyring is running";
        case KeyringStatus::kNoAnswer:
            return "the keyring did not answer in time";
        case KeyringStatus::kFailed:
            return "the keyring refused";
    }
    return "the keyring refused";
}

}  // namespace vellumark::secrets
