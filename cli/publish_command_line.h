// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/snippet_input_options.h"
#include "website/run/publish_pass.h"

namespace vellumark {

// What `vellumark-publish` was asked to do.
struct PublishCommand {
    website::PublishRequest request;
    std::string site_text;      // the --site address as given, for messages
    std::string password_file;  // --password-file
    bool remember_password = false;
    bool check = true;  // the check over HTTP(S) of every published address
};

struct ParsedPublishCommandLine {
    std::optional<int> exit_code;  // set when the tool is done: help, version or a mistake
    PublishCommand command;
};

// The exit codes besides 0 (all published) and kUsageExitCode.
inline constexpr int kSomeFilesFailedExitCode = 1;
inline constexpr int kNotTrustedExitCode = 4;

// Reads the arguments (without the program name). The folders, aliases and snippet options are
// taken as vellumark-snippet takes them (--settings FILE, then the options over it).
ParsedPublishCommandLine ParsePublishCommandLine(std::span<const std::string_view> arguments,
                                                 const SettingsLoader& load_settings,
                                                 std::ostream& out, std::ostream& err);

// The --help text.
std::string PublishUsage();

// Where a password comes from when the site needs one and no --password-file names it: the
// keyring, then a question on the terminal; and where a password that worked is remembered.
struct PasswordSources {
    std::function<std::optional<std::string>(const website::SiteAddress&, std::string& note)> find;
    std::function<std::optional<std::string>(const website::SiteAddress&)> ask;
    std::function<void(const website::SiteAddress&, const std::string&, std::string& note)>
        remember;
};

// The keyring, then the terminal; a password that worked is kept in the keyring.
PasswordSources DesktopPasswordSources();

// Runs the command: the plan, the progress on `err` when it is a terminal, the summary on
// `out`. Returns the exit code: 0 all published, 1 some files failed (each named), 2 a
// request that cannot be run (an alias, address or page path), 4 the server is not trusted.
int RunPublishCommand(PublishCommand command, const PasswordSources& passwords,
                      bool progress_on_terminal, const std::atomic<bool>& cancel, std::ostream& out,
                      std::ostream& err);

}  // namespace vellumark
