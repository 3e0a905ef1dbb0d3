// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/publish_command_line.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "cli/progress_bar.h"
#include "cli/tool_command_line.h"
#include "core/printable_name.h"
#include "secrets/keyring.h"
#include "secrets/password_file.h"
#include "secrets/terminal_prompt.h"
#include "website/session/keyring_key.h"
#include "website/session/progress_text.h"
#include "website/session/publish_and_check.h"
#include "website/session/publish_places.h"
#include "website/session/site_request.h"
#include "website/transfer/site_address.h"

namespace vellumark {
namespace {

using website::PublishEnd;
using website::SiteAddress;
using website::SiteProtocol;

// Turns the arguments of the publishing tool into a request, runs it and maps the outcome to an
// exit code. ParsePublishCommandLine fills a PublishCommand and sets exit_code when there is
// nothing to run, so a caller looks at that before it calls RunPublishCommand. The run settles the
// password first, then publishes through a TerminalView that splits output between two streams,
// then reports and may store the password. DesktopPasswordSources supplies the callbacks that tie
// the password steps to the keyring and the terminal.
constexpr std::string_view kProgram = "vellumark-publish";
constexpr int kMaxParallel = 16;

// The options of this tool beyond the window's inputs, in --help's order.
std::vector<OptionLine> OwnOptionLines() {
    // These lines feed the help text and register nothing: an option also needs its add_option or
    // add_flag call in ParsePublishCommandLine. The range 1-16 is spelled out here, so it has to
    // change together with kMaxParallel.
    return {
        {"--site", "ADDRESS",
         "where to publish: sftp://USER@HOST[:PORT]/FOLDER, ftp://... (TLS), "
         "https://... (WebDAV)"},
        {"--web-address", "ADDRESS", "the address visitors use for that folder (https://HOST)"},
        {"--page", "PATH", "also publish a page holding the snippet at this path of the site"},
        {"--page-title", "TEXT", "the page's title (default \"Gallery\")"},
        {"--dry-run", "", "show what would be sent and removed, and send nothing"},
        {"--delete", "", "remove files this program published that the folders no longer hold"},
        {"--verbose", "", "name every file of the plan"},
        {"--no-check", "", "do not check afterwards that every address answers"},
        {"--parallel", "N", "connections at once (1-16, default 4)"},
        {"--limit-rate", "RATE", "bytes a second for the whole run, e.g. 500k or 2M"},
        {"--identity", "FILE", "SFTP: log in with this Ed25519 or ECDSA private key"},
        {"--agent", "", "SFTP: log in with the keys of ssh-agent"},
        {"--password-file", "FILE", "read the password from the first line of this file"},
        {"--remember-password", "", "keep a password that worked in the desktop keyring"},
        {"--accept-host-key", "SHA256:...", "trust this one host key, shown on first contact"},
        {"--pin", "sha256//...", "FTPS, WebDAV: trust the server with this public key"},
        {"--insecure", "", "allow plain ftp:// and http://, which send the password in the clear"},
        {"--version", "", "show the program's version"},
        {"--help", "", "show this text"},
    };
}

// "500k" -> 512000, "2M" -> 2097152, "1000" -> 1000.
std::optional<std::uint64_t> ParseRate(std::string_view text) {
    std::uint64_t value = 0;
    // from_chars takes no leading space or sign for an unsigned value, so "-5" fails here. It
    // stops at the first character that is not a digit, and the rest becomes the unit.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Zero is refused along with unreadable and too large numbers, so the caller reports one error
    // for them.
    if (error != std::errc() || value == 0) return std::nullopt;
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    std::uint64_t scale = 1;
    if (unit == "k" || unit == "K") {
        scale = std::uint64_t{1} << 10U;
    } else if (unit == "m" || unit == "M") {
        scale = std::uint64_t{1} << 20U;
    } else if (!unit.empty()) {
        // The whole rest has to be one known letter: "500kB" leaves "kB" and is refused.
        return std::nullopt;
    }
    // Dividing first avoids a product that wraps around. For "M" the largest number accepted is
    // 2^44 - 1, or 17592186044415.
    if (value > UINT64_MAX / scale) return std::nullopt;
    return value * scale;
}

// The progress line: a bar by bytes, then the files and bytes done, the rate and the time left.
std::string ProgressLine(const website::SendProgress& progress, double seconds) {
    constexpr std::uint64_t kWidth = 30;
    // With nothing to send the bar is full instead of dividing by zero. 3 of 12 bytes gives 90 /
    // 12 = 7 marks, rounded down.
    const std::uint64_t filled =
        progress.bytes_total == 0
            ? kWidth
            : std::min(kWidth, progress.bytes_done * kWidth / progress.bytes_total);
    return "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] " +
           website::ProgressText(progress, seconds);
}

// Sends plain lines to one stream, and warnings and the bar to the other, so redirected output
// holds no redraw codes. It keeps references, so both streams must outlive it. The bar's clock
// starts when the view is constructed.
class TerminalView final : public website::PublishView {
public:
    TerminalView(std::ostream& out, std::ostream& err, bool progress_on_terminal)
        : out_(out), err_(err), bar_(err), show_progress_(progress_on_terminal) {}

    void Say(std::string_view line) override {
        out_ << line;
        // Adds the newline only where the text lacks one, so callers may pass either form. The
        // empty check also guards back(), which is undefined on an empty view; an empty line
        // prints nothing.
        if (!line.empty() && line.back() != '\n') out_ << '\n';
        out_.flush();
    }
    void Warn(std::string_view line) override { err_ << kProgram << ": " << line << "\n"; }
    void Progress(const website::SendProgress& progress) override {
        if (!show_progress_) return;
        // Completion is judged by files, not bytes, so the call that reports the last file is
        // drawn even within 100 ms of the previous one.
        bar_.Show(ProgressLine(progress, bar_.Seconds()),
                  progress.files_done == progress.files_total);
    }
    void ProgressEnded() override {
        if (show_progress_) bar_.Finish();
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    TextProgressBar bar_;
    bool show_progress_;
};

}  // namespace

// Binds the options to fields of the result, parses, then checks in order: inputs, folders,
// addresses, rate. The first failure sets exit_code and returns, leaving the command partly
// filled.
ParsedPublishCommandLine ParsePublishCommandLine(std::span<const std::string_view> arguments,
                                                 const SettingsLoader& load_settings,
                                                 std::ostream& out, std::ostream& err) {
    ToolCommandLine line(std::string(kProgram), PublishUsage());
    CLI::App& app = line.app();
    const SnippetInputOptions inputs(app);
    ParsedPublishCommandLine parsed;
    PublishCommand& command = parsed.command;
    website::PublishRequest& request = command.request;
    // These three are locals because they are not stored as typed: the rate is parsed and divided,
    // no_check is inverted, and insecure only steers the address check and the warning.
    std::string rate;
    bool no_check = false;
    bool insecure = false;
    app.add_option("--site", command.site_text);
    app.add_option("--web-address", request.web_address);
    app.add_option("--page", request.page_path);
    app.add_option("--page-title", request.page_title);
    // CLI11 would otherwise accept --dry-run=false as a way to switch the flag off; with this such
    // a value is an error. The same holds for the other flags below.
    app.add_flag("--dry-run", request.dry_run)->disable_flag_override();
    app.add_flag("--delete", request.delete_missing)->disable_flag_override();
    app.add_flag("--verbose", request.verbose)->disable_flag_override();
    app.add_flag("--no-check", no_check)->disable_flag_override();
    // The lower bound also matters for the rate limit, which is divided by this number further
    // down.
    app.add_option("--parallel", request.parallel)->check(CLI::Range(1, kMaxParallel));
    app.add_option("--limit-rate", rate);
    app.add_option("--identity", request.login.identity_file);
    app.add_flag("--agent", request.login.use_agent)->disable_flag_override();
    app.add_option("--password-file", command.password_file);
    app.add_flag("--remember-password", command.remember_password)->disable_flag_override();
    app.add_option("--accept-host-key", request.trust.accept_host_key);
    app.add_option("--pin", request.trust.pinned_public_key);
    app.add_flag("--insecure", insecure)->disable_flag_override();

    parsed.exit_code = line.Parse(arguments, out, err);
    if (parsed.exit_code) return parsed;
    // Has to come after Parse, since the options hold no values from the command line before it.
    const std::optional<InputValues> values = inputs.Resolve(load_settings, kProgram, err);
    if (!values) {
        parsed.exit_code = 1;
        return parsed;
    }
    request.thumbnails_folder = (*values)[kThumbnailFolderInput].text;
    request.pictures_folder = (*values)[kPictureFolderInput].text;
    request.options = ToSnippetOptions(*values);
    command.check = !no_check;
    // Checked on the resolved values, not on the options, so folders named in the settings file
    // satisfy it too.
    if (request.thumbnails_folder.empty() || request.pictures_folder.empty()) {
        parsed.exit_code = line.UsageError(
            "both --thumbs and --pictures are required, unless --settings names them", err);
        return parsed;
    }
    if (command.site_text.empty() || request.web_address.empty()) {
        parsed.exit_code = line.UsageError("--site and --web-address are required", err);
        return parsed;
    }
    std::string problem;
    const std::optional<SiteAddress> site =
        website::ParseSiteAddress(command.site_text, insecure, problem);
    if (!site) {
        parsed.exit_code = line.UsageError(problem, err);
        return parsed;
    }
    request.site = *site;
    // No rate leaves the limits as they were. Otherwise each connection gets an equal share: 2M
    // over 4 connections is 2097152 / 4 = 524288 bytes a second. A rate of 3 over 4 connections
    // would divide to 0 and is raised to 1.
    if (!rate.empty()) {
        const std::optional<std::uint64_t> bytes = ParseRate(rate);
        if (!bytes) {
            parsed.exit_code = line.UsageError("--limit-rate takes a rate such as 500k or 2M", err);
            return parsed;
        }
        // Shared by the connections that send at once.
        request.limits.max_bytes_per_second =
            std::max<std::uint64_t>(1, *bytes / static_cast<std::uint64_t>(request.parallel));
    }
    if (insecure && (site->protocol == SiteProtocol::kPlainFtp ||
                     site->protocol == SiteProtocol::kPlainWebDav)) {
        err << kProgram << ": warning: " << PrintableName(command.site_text)
            << " sends the password and the files unencrypted.\n";
    }
    // Comes last because it is handed the whole request, which by now holds the parsed site.
    website::UsePublishPlaces(website::StandardPublishPlaces(), request);
    return parsed;
}

std::string PublishUsage() {
    std::string usage =
        "Usage: vellumark-publish --site ADDRESS --web-address ADDRESS --settings FILE [options]\n"
        "       vellumark-publish --site ADDRESS --web-address ADDRESS --thumbs DIR --pictures "
        "DIR\n"
        "                         [options]\n"
        "\n"
        "Publishes the gallery to your own web server: the pictures, then the thumbnails, then\n"
        "(with --page) a page holding the snippet. Only new and changed files are sent, each\n"
        "under a temporary name and renamed into place whole; a record of what was published is\n"
        "kept on the site. Exit status: 0 all published, 1 some files failed, 2 a wrong\n"
        "command line, 4 the server's host key or certificate is not trusted.\n"
        "\n"
        "Options:\n";
    // The same table type serves both halves of the help, and the gallery half comes from
    // SnippetInputOptions, so changes to those options' help lines show up here without an edit.
    AppendOptionLines(OwnOptionLines(), usage);
    usage += "\nThe gallery, as vellumark-snippet takes it:\n";
    AppendOptionLines(SnippetInputOptions::HelpLines(), usage);
    return usage;
}

// Takes the command by value because the password is written into its request. The publishing call
// gets the request with the login complete, and the later steps read the password back from there.
int RunPublishCommand(PublishCommand command, const PasswordSources& passwords,
                      bool progress_on_terminal, const std::atomic<bool>& cancel, std::ostream& out,
                      std::ostream& err) {
    website::PublishRequest& request = command.request;
    if (website::NeedsPassword(request)) {
        std::string note;
        std::optional<std::string> password;
        if (!command.password_file.empty()) {
            const secrets::PasswordFile file = secrets::ReadPasswordFile(command.password_file);
            if (!file.note.empty()) err << kProgram << ": " << file.note << "\n";
            // A password file that cannot be used ends the run; there is no fall back to the
            // keyring or the question, since the user named this source.
            if (!file.ok()) {
                err << kProgram << ": the password file " << PrintableName(command.password_file)
                    << " " << secrets::ToText(file.problem) << "\n";
                return kUsageExitCode;
            }
            password = file.password;
        } else {
            // Either callback may be empty, hence the tests before the calls. The note from the
            // lookup is printed before the question, so the user sees why they are being asked.
            if (passwords.find) password = passwords.find(request.site, note);
            if (!note.empty()) err << kProgram << ": " << note << "\n";
            if (!password && passwords.ask) {
                password = passwords.ask(request.site);
            }
            if (!password) {
                err << kProgram << ": no password: give --password-file, or run it on a terminal\n";
                return kUsageExitCode;
            }
        }
        // Each path without a password has returned by now, so the optional holds a value. It is
        // moved from here and must not be read again.
        request.login.password = std::move(*password);
    }

    // Created after the password is settled, so time spent typing it does not count in the rate
    // and time left.
    TerminalView view(out, err, progress_on_terminal);
    const website::PublishAndCheckResult result =
        website::PublishAndCheck(request, view, command.check, cancel);
    const website::PublishOutcome& outcome = result.outcome;
    // Printed before the outcome is examined, so failures are named even when the run ends in one
    // of the early returns below.
    for (const std::string& failure : outcome.failures) {
        err << kProgram << ": " << failure << "\n";
    }
    // Only a full or partial publication goes on past this switch. The other ends return here,
    // which skips the address summary and the storing of the password.
    switch (outcome.end) {
        case PublishEnd::kPublished:
        case PublishEnd::kSomeFailed:
            break;
        case PublishEnd::kBadRequest:
            err << kProgram << ": " << outcome.message << "\n";
            return kUsageExitCode;
        case PublishEnd::kNotTrusted:
            err << kProgram << ": " << outcome.message << "\n";
            // The hint names the option that fits the protocol, --accept-host-key for SFTP and
            // --pin for the rest, and is left out when there is no fingerprint to paste.
            if (!outcome.identity.fingerprint.empty()) {
                err << kProgram << ": if this is your server, run again with "
                    << (request.site.protocol == SiteProtocol::kSftp ? "--accept-host-key "
                                                                     : "--pin ")
                    << outcome.identity.fingerprint << "\n";
            }
            return kNotTrustedExitCode;
        case PublishEnd::kNotReached:
        case PublishEnd::kCancelled:
            err << kProgram << ": " << outcome.message << "\n";
            return kSomeFilesFailedExitCode;
    }
    // Stays true when no check was made, so --no-check alone cannot turn a full publication into a
    // failure.
    bool all_answer = true;
    if (result.check) {
        out << website::SummaryText(*result.check) << "\n";
        for (const website::AddressFailure& failure : result.check->first_failures) {
            err << kProgram << ": " << website::Describe(failure) << "\n";
        }
        // Decided by the counts, not by the list of failures printed above: 9 answering of 10
        // makes it false.
        all_answer = result.check->answering == result.check->total;
    }
    // Reached only after a run that published at least in part or in full, so a password from an
    // untrusted or unreached site is not kept. The source makes no difference: one read from a
    // file is stored too.
    if (command.remember_password && passwords.remember && !request.login.password.empty()) {
        std::string note;
        passwords.remember(request.site, request.login.password, note);
        // Failing to store the password prints a note but leaves the exit code alone.
        if (!note.empty()) err << kProgram << ": " << note << "\n";
    }
    // The conditional applies to the whole && expression: 0 needs a full publication and a passed
    // or skipped check.
    return outcome.end == PublishEnd::kPublished && all_answer ? 0 : kSomeFilesFailedExitCode;
}

// The callbacks capture nothing, so the returned object can outlive this call freely.
PasswordSources DesktopPasswordSources() {
    PasswordSources sources;
    sources.find = [](const SiteAddress& site, std::string& note) -> std::optional<std::string> {
        const secrets::KeyringResult found = secrets::LookUpPassword(website::KeyringKeyOf(site));
        if (found.ok()) return found.password;
        // A password that is simply not stored is the ordinary first run and stays silent; other
        // keyring trouble is explained through the note. Both return nothing, which leads the
        // caller to ask.
        if (found.status != secrets::KeyringStatus::kNotStored) {
            note = std::string(secrets::ToText(found.status)) + ": asking for the password";
        }
        return std::nullopt;
    };
    sources.ask = [](const SiteAddress& site) -> std::optional<std::string> {
        const secrets::PromptAnswer answer = secrets::AskPassword(
            "Password for " + PrintableName(site.user) + "@" + PrintableName(site.host) + ": ");
        if (!answer.ok()) return std::nullopt;
        return answer.password;
    };
    sources.remember = [](const SiteAddress& site, const std::string& password, std::string& note) {
        // Uses the same KeyringKeyOf as the lookup, so what is stored here is what a later run
        // finds for that site.
        const secrets::KeyringResult stored =
            secrets::StorePassword(website::KeyringKeyOf(site), password);
        if (!stored.ok()) {
            note = "the password was not kept: " + std::string(secrets::ToText(stored.status));
        }
    };
    return sources;
}

}  // namespace vellumark
