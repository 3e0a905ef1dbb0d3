// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/protocol/fetch_outcomes.h"

namespace vellumark::update {

// Gives each conversation outcome a short fixed name for logs and test output, with one overload
// per outcome type. The returned views refer to string literals, so callers may keep them.
std::string_view ToText(MessageOutcome outcome) {
    switch (outcome) {
        case MessageOutcome::kMessage:
            return "message";
        case MessageOutcome::kEmpty:
            return "empty";
        case MessageOutcome::kNotOffered:
            return "not offered";
        case MessageOutcome::kConnectionError:
            return "connection error";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator lacks a name.
    return "unknown message outcome";
}

std::string_view ToText(BuildOutcome outcome) {
    switch (outcome) {
        case BuildOutcome::kUpdateAvailable:
            return "update available";
        case BuildOutcome::kNoUpdate:
            return "no update";
        case BuildOutcome::kInvalidResponse:
            return "invalid response";
        case BuildOutcome::kConnectionError:
            return "connection error";
    }
    return "unknown build outcome";
}

std::string_view ToText(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::kInvalidResponse:
            return "invalid response";
        case FileOutcome::kNoSize:
            return "no size";
        case FileOutcome::kTransferError:
            return "transfer error";
        case FileOutcome::kSizeMismatch:
            return "size mismatch";
        case FileOutcome::kDownloaded:
            return "downloaded";
        case FileOutcome::kConnectionError:
            // The same name is used for all three outcome types, so a log line needs other words
            // to tell which conversation failed.
            return "connection error";
    }
    return "unknown file outcome";
}

}  // namespace vellumark::update
