// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How each update conversation ended. The dialog turns these into the user's words; ToText gives
// the protocol's own names, for logs and test output.

#include <string_view>

namespace vellumark::update {

enum class MessageOutcome {
    kMessage,          // the server has a message; its text comes with the outcome
    kEmpty,            // the server answered but has no message
    kNotOffered,       // the first reply line was not "YES"
    kConnectionError,  // no connection, a broken one, or a reply the client cannot read
};

enum class BuildOutcome {
    kUpdateAvailable,  // the server's build is greater than the own build
    kNoUpdate,         // equal or smaller, or the server gave no build
    kInvalidResponse,  // the first reply line was not "YES"
    kConnectionError,  // no connection, a broken one, or a build line that is not a number
};

enum class FileOutcome {
    kInvalidResponse,  // the first reply line was not "YES"
    kNoSize,           // the server has no file ("ERR" or an empty size line)
    kTransferError,    // bad size line, no destination, or the payload did not all arrive
    kSizeMismatch,     // the destination's length differs from the announced size
    kDownloaded,       // the destination holds exactly the announced number of bytes
    kConnectionError,  // no connection, a broken one, or a reply the client cannot read
};

// The outcome's name, such as "connection error".
std::string_view ToText(MessageOutcome outcome);
std::string_view ToText(BuildOutcome outcome);
std::string_view ToText(FileOutcome outcome);

}  // namespace vellumark::update
