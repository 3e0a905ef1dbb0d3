// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every sentence the update dialog shows: its log lines, the captions of its progress bar and
// its question. The outcomes' ToText names are for diagnostics; these are the user's words.

#include <cstdint>
#include <string>
#include <string_view>

#include "update/protocol/fetch_outcomes.h"
#include "update/signature/installer_signature.h"

namespace vellumark::update {

// What the user reads for one outcome: a log line (empty: none) and the bar's new caption
// (empty: the caption stays).
struct OutcomeWords {
    std::string_view log_line;
    std::string_view caption;
};

OutcomeWords WordsFor(MessageOutcome outcome);
OutcomeWords WordsFor(BuildOutcome outcome);
OutcomeWords WordsFor(FileOutcome outcome);

// A run that the user stopped: the save chooser cancelled, Close or Escape during the run.
inline constexpr OutcomeWords kInterruptedWords = {"Updating interrupted", "Interrupted"};
inline constexpr std::string_view kExistingFileDeleted = "Existing file deleted";
inline constexpr std::string_view kLaunchQuestion = "Do you want to launch downloaded file now?";

// "Checking updates on host:PORT.." (the update port)
std::string CheckingLine(std::string_view host, std::uint16_t port);
// "Downloading VellumarkSctiptCreatorInstall.exe.."
std::string DownloadingInstallerLine();
// The bar's caption once the size is known: "Downloading 1.50 MB..".
std::string DownloadingCaption(std::int64_t announced_size, std::string_view decimal_point);
// The bar's caption during the download: "512.00 KB of 1.50 MB".
std::string ProgressCaption(std::int64_t written, std::int64_t total,
                            std::string_view decimal_point);

// Why a downloaded installer was not started: "Launch refused: the installer is not signed".
std::string LaunchRefusedLine(SignatureCheck check);
inline constexpr std::string_view kLaunchFailedLine =
    "Launch failed: the installer could not be started";
inline constexpr std::string_view kLaunchCopyFailedLine =
    "Launch failed: the downloaded file could not be copied to a private folder";

// A step of the run failed in a way that no outcome covers: "Unexpected failure: <what>", or
// "Unexpected failure" when nothing says what.
std::string UnexpectedFailureLine(std::string_view what);
std::string UnexpectedFailureLine();

}  // namespace vellumark::update
