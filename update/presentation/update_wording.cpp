// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/presentation/update_wording.h"

#include "update/presentation/byte_size_text.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {

// Maps the outcomes of the three update conversations to the dialog's words and builds the lines
// that carry a host, a size or a reason. The WordsFor overloads are chosen by the outcome's type
// and return views of string literals, which stay valid for the whole run of the program. The
// other functions return strings of their own, with sizes written by FormatByteSize.
OutcomeWords WordsFor(MessageOutcome outcome) {
    switch (outcome) {
        case MessageOutcome::kMessage:
            return {"Message read", {}};
        case MessageOutcome::kEmpty:
            return {"Message was empty", {}};
        case MessageOutcome::kNotOffered:
            // Both texts are empty, so a server without a message conversation adds no log line
            // and leaves the caption alone.
            return {};
        case MessageOutcome::kConnectionError:
            return {"Connection error on Message Check", {}};
    }
    return {};
}

OutcomeWords WordsFor(BuildOutcome outcome) {
    switch (outcome) {
        case BuildOutcome::kUpdateAvailable:
            // Only the log line is set; the bar's caption stays as it was.
            return {"There is update available", {}};
        case BuildOutcome::kNoUpdate:
            return {"No update available", "No Update Available"};
        case BuildOutcome::kInvalidResponse:
            return {"Invalid server response", "Update Failed"};
        case BuildOutcome::kConnectionError:
            return {"Connection error on update check", "Update Failed"};
    }
    return {};
}

OutcomeWords WordsFor(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::kInvalidResponse:
            return {"Invalid download response", "Download Failed"};
        case FileOutcome::kNoSize:
            return {"Error retrieving file size", "Download Failed"};
        case FileOutcome::kTransferError:
            return {"Exception while downloading update", "Download Failed"};
        case FileOutcome::kSizeMismatch:
            return {"Failed to download update", "Download Failed"};
        case FileOutcome::kDownloaded:
            return {"File downloaded succesfully", "Update Downloaded"};
        case FileOutcome::kConnectionError:
            return {"Connection error on download", "Download failed"};
    }
    return {};
}

std::string CheckingLine(std::string_view host, std::uint16_t port) {
    return "Checking updates on " + std::string(host) + ":" + std::to_string(port) + "..";
}

std::string DownloadingInstallerLine() {
    return "Downloading " + std::string(kInstallerName) + "..";
}

std::string DownloadingCaption(std::int64_t announced_size, std::string_view decimal_point) {
    return "Downloading " + FormatByteSize(announced_size, decimal_point) + "..";
}

std::string ProgressCaption(std::int64_t written, std::int64_t total,
                            std::string_view decimal_point) {
    return FormatByteSize(written, decimal_point) + " of " + FormatByteSize(total, decimal_point);
}

// The reason comes straight from ToText for SignatureCheck, so rewording a result there changes
// what the user reads here.
std::string LaunchRefusedLine(SignatureCheck check) {
    return "Launch refused: " + std::string(ToText(check));
}

// An empty `what` would leave the colon with nothing after it; the overload without arguments
// covers that case.
std::string UnexpectedFailureLine(std::string_view what) {
    return UnexpectedFailureLine() + ": " + std::string(what);
}

std::string UnexpectedFailureLine() {
    return "Unexpected failure";
}

}  // namespace vellumark::update
