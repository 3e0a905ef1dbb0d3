// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/sign_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string>

#include "cli/tool_command_line.h"
#include "core/printable_name.h"
#include "core/read_file.h"
#include "publisher/installer_signing.h"
#include "publisher/minisign_secret_key_file.h"
#include "update/signature/installer_signature.h"

namespace vellumark::update {
namespace {

// Runs three signing commands: one makes a minisign key pair, one signs an installer for a build
// number, one checks a signed installer against a public key. RunSignCommand declares the commands
// on a CLI11 app, parses, and hands the chosen command's options as an Arguments value to Keygen,
// Sign or Verify. Those check the usage before they touch a file, print results on `out` and
// problems on `err`, and return the exit code. Parsing must come after the declarations and before
// Chosen() or Read().
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
// SignUsage() documents this code as 2 in plain text, so a change of kUsageExitCode needs a change
// there too.
constexpr int kUsage = kUsageExitCode;

// A minisign key file is a few hundred bytes; a password file holds one line.
// verify without --newer-than: every build counts as newer.
constexpr std::int32_t kDefaultNewerThan = 0;
// 65536 bytes, the limit for secret and public key files alike.
constexpr std::uint64_t kMaxKeyFileBytes = std::uint64_t{64} * 1024;
constexpr std::uint64_t kMaxPasswordFileBytes = std::uint64_t{64} * 1024;

// The options taking a value, the flags and the operands of one command.
struct Arguments {
    // Keyed by the option's name with its dashes, such as "--key". An option that was not given
    // has no entry, which is how the commands notice a missing one.
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;
    std::vector<std::string> operands;
};

bool Has(const Arguments& arguments, std::string_view flag) {
    return std::find(arguments.flags.begin(), arguments.flags.end(), flag) != arguments.flags.end();
}

// One command's options on the command line, read back into Arguments once parsed.
class CommandOptions {
public:
    // Declares the command on `app`, which owns the command and its options; this object keeps
    // plain pointers to them, so `app` must outlive it.
    CommandOptions(CLI::App& app, std::string_view name, std::string_view description,
                   const std::vector<std::string_view>& value_options,
                   const std::vector<std::string_view>& flag_options)
        : command_(app.add_subcommand(std::string(name), std::string(description))) {
        for (std::string_view option : value_options) {
            values_.emplace_back(option, command_->add_option(std::string(option)));
        }
        for (std::string_view option : flag_options) {
            // Without disable_flag_override() CLI11 would take "--force=false", and Read(), which
            // looks only at the count, would still report the flag as given.
            flags_.emplace_back(option,
                                command_->add_flag(std::string(option))->disable_flag_override());
        }
        // CLI11 keeps a reference to operands_ and fills it while parsing, so this object must
        // stay where it was built until then. What is no option of the command ends up here, and
        // each command checks how many there are.
        command_->add_option("operands", operands_);
    }

    // True only once the app has parsed a command line that names this command.
    bool Chosen() const { return command_->parsed(); }

    // An option given twice counts with its last value.
    Arguments Read() const {
        Arguments read;
        for (const auto& [name, option] : values_) {
            if (option->count() > 0) read.values[name] = option->results().back();
        }
        for (const auto& [name, option] : flags_) {
            if (option->count() > 0) read.flags.push_back(name);
        }
        read.operands = operands_;
        return read;
    }

private:
    CLI::App* command_;
    std::vector<std::pair<std::string, CLI::Option*>> values_;
    std::vector<std::pair<std::string, CLI::Option*>> flags_;
    std::vector<std::string> operands_;
};

// Creates `path` with `text`, readable by its owner only when `secret`; refuses to replace a
// file unless `replace`.
bool WriteNewFile(const std::string& path, const std::string& text, bool secret, bool replace) {
    // O_EXCL makes open() fail when the path exists, so the check and the creation are one step
    // and no other process can slip a file in between.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL),
               secret ? 0600 : 0644);
    if (fd < 0) return false;
    // A short write counts as a failure, since part of a key file is of no use.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close() stands first so that it runs even after a failed write; its own result counts
    // because some file systems report a write error only then.
    return ::close(fd) == 0 && written;
}

// Takes decimal digits only, from 0 to 2147483647. "42" gives 42; "12a" stops before the "a" and
// is refused because `end` is not the end of the text; "2147483648" is refused through the
// out-of-range error.
std::optional<std::int32_t> ParseBuild(std::string_view text) {
    std::int32_t build = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), build);
    // The empty test must come before front(), which is undefined on an empty view. The minus sign
    // is tested by itself because from_chars accepts it: "-5" would parse, and "-0" would pass as
    // 0.
    if (text.empty() || text.front() == '-' || error != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return build;
}

// Asks for a password on the terminal without echoing it; nothing when there is no terminal.
std::optional<std::string> AskPassword(std::string_view prompt) {
    // Opens the controlling terminal rather than standard input, so the question still works when
    // input or output is redirected.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    termios saved{};
    // Only when the current settings could be read is there something to change and put back;
    // otherwise `saved` is all zeros and must not be applied.
    const bool quiet = ::tcgetattr(tty, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        // Clears echo alone. The terminal keeps its line mode, so backspace still works and read()
        // gets the line after Enter. TCSAFLUSH drops whatever was typed before the prompt.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &silent);
    }
    [[maybe_unused]] const ssize_t shown = ::write(tty, prompt.data(), prompt.size());
    std::string password;
    char byte = 0;
    // The line feed ends the password and is not part of it. End of input or a read error ends it
    // too, with what has arrived so far.
    while (::read(tty, &byte, 1) == 1 && byte != '\n')
        password += byte;
    if (quiet) ::tcsetattr(tty, TCSAFLUSH, &saved);
    // With echo off the user's Enter did not move the cursor, so the line is ended here.
    [[maybe_unused]] const ssize_t newline = ::write(tty, "\n", 1);
    ::close(tty);
    return password;
}

// The password from --password-file (its first line), or asked on the terminal.
std::optional<std::string> Password(const Arguments& arguments, bool confirm, std::ostream& err) {
    const auto file = arguments.values.find("--password-file");
    if (file != arguments.values.end()) {
        const std::optional<std::string> text =
            ReadRegularFileBytes(file->second, kMaxPasswordFileBytes);
        if (!text) {
            err << "vellumark-sign: cannot read " << PrintableName(file->second) << "\n";
            return std::nullopt;
        }
        // Without a line feed find() gives npos and substr() keeps the whole text. "abc\nnote"
        // gives "abc"; a carriage return before the line feed would stay in the password.
        return text->substr(0, text->find('\n'));
    }
    std::optional<std::string> password = AskPassword("Password: ");
    if (!password) {
        err << "vellumark-sign: no terminal to ask for the password; use --password-file\n";
        return std::nullopt;
    }
    // Compares two optionals, so a second question that could not be asked counts as a different
    // password as well.
    if (confirm && AskPassword("Password (again): ") != password) {
        err << "vellumark-sign: the passwords differ\n";
        return std::nullopt;
    }
    return password;
}

// Settles the password before it makes the key, so a mistyped confirmation leaves no file behind.
int Keygen(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const auto public_path = arguments.values.find("-p");
    const auto secret_path = arguments.values.find("-s");
    if (public_path == arguments.values.end() || secret_path == arguments.values.end() ||
        !arguments.operands.empty()) {
        err << "vellumark-sign: keygen needs -p PUBLIC_KEY_FILE and -s SECRET_KEY_FILE; see "
               "--help\n";
        return kUsage;
    }
    // Stays unset with --unencrypted, in which case --password-file is not looked at.
    // SecretKeyFileText gets the optional itself and so can tell no password from an empty one.
    std::optional<std::string> password;
    if (!Has(arguments, "--unencrypted")) {
        password = Password(arguments, true, err);
        if (!password) return kFailed;
    }
    const KeyPair pair = GenerateKeyPair();
    const bool replace = Has(arguments, "--force");
    // The secret key goes first: when its file exists and --force is missing, the command stops
    // before it touches the public key file.
    if (!WriteNewFile(secret_path->second, SecretKeyFileText(pair.secret_key, password), true,
                      replace)) {
        err << "vellumark-sign: cannot create " << secret_path->second
            << (replace ? "" : " (it may exist already; --force replaces it)") << "\n";
        return kFailed;
    }
    if (!WriteNewFile(public_path->second, PublicKeyFileText(pair.public_key), false, replace)) {
        err << "vellumark-sign: cannot create " << public_path->second
            << (replace ? "" : " (it may exist already; --force replaces it)") << "\n";
        return kFailed;
    }
    // Prints the key's id and the build option that carries the public key; the secret key appears
    // only in its file.
    out << "Key " << KeyIdText(pair.public_key.key_id) << " made.\n"
        << "Build the program to trust it with -DVELLUMARK_TRUSTED_KEYS="
        << PublicKeyBase64(pair.public_key) << "\n";
    return kSucceeded;
}

// Works through usage, build number, key file, password and installer in that order, so a mistake
// found early costs no password prompt and leaves the installer alone. Wrong usage returns 2,
// everything after it 1.
int Sign(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const auto key_path = arguments.values.find("--key");
    const auto build_text = arguments.values.find("--build");
    if (key_path == arguments.values.end() || build_text == arguments.values.end() ||
        arguments.operands.size() != 1) {
        err << "vellumark-sign: sign needs --key SECRET_KEY_FILE --build N INSTALLER; see --help\n";
        return kUsage;
    }
    const std::optional<std::int32_t> build = ParseBuild(build_text->second);
    if (!build) {
        err << "vellumark-sign: --build takes a number from 0 to 2147483647; see --help\n";
        return kUsage;
    }
    const FileContent key_text = ReadRegularFile(key_path->second, kMaxKeyFileBytes);
    if (!key_text.ok()) {
        err << "vellumark-sign: " << PrintableName(key_path->second) << " "
            << ToText(key_text.problem) << "\n";
        return kFailed;
    }
    std::string password;
    // Asks for a password only when the key file needs one, and only once: a typing mistake here
    // shows up when the key is read, whereas in Keygen it would lock the new key.
    if (SecretKeyFileIsEncrypted(key_text.bytes)) {
        const std::optional<std::string> given = Password(arguments, false, err);
        if (!given) return kFailed;
        password = *given;
    }
    const SecretKeyRead key = ReadSecretKeyFile(key_text.bytes, password);
    if (key.outcome != SecretKeyOutcome::kRead) {
        err << "vellumark-sign: " << PrintableName(key_path->second) << ": " << ToText(key.outcome)
            << "\n";
        return kFailed;
    }
    const std::string& installer = arguments.operands.front();
    // Success is kSigned alone; the text of any other outcome goes to `err` with exit code 1.
    const SignOutcome signed_ = SignInstallerFile(installer, key.key, *build);
    if (signed_ != SignOutcome::kSigned) {
        err << "vellumark-sign: " << PrintableName(installer) << ": " << ToText(signed_) << "\n";
        return kFailed;
    }
    out << "Signed " << PrintableName(installer) << " as \"" << InstallerTrustedComment(*build)
        << "\"\n";
    return kSucceeded;
}

// Prints the verdict on `out` when the signature is valid and on `err` when it is not, so a script
// can rely on the exit code alone.
int Verify(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const auto key_path = arguments.values.find("--pubkey");
    if (key_path == arguments.values.end() || arguments.operands.size() != 1) {
        err << "vellumark-sign: verify needs --pubkey PUBLIC_KEY_FILE INSTALLER; see --help\n";
        return kUsage;
    }
    std::int32_t current_build = kDefaultNewerThan;
    const auto current = arguments.values.find("--newer-than");
    if (current != arguments.values.end()) {
        const std::optional<std::int32_t> build = ParseBuild(current->second);
        if (!build) {
            err << "vellumark-sign: --newer-than takes a number from 0 to 2147483647; see --help\n";
            return kUsage;
        }
        current_build = *build;
    }
    const std::optional<std::string> key_text =
        ReadRegularFileBytes(key_path->second, kMaxKeyFileBytes);
    // An unreadable file and one that holds no key both end up as nullopt and share one message.
    const std::optional<MinisignPublicKey> key =
        key_text ? ParsePublicKeyFile(*key_text) : std::nullopt;
    if (!key) {
        err << "vellumark-sign: " << PrintableName(key_path->second)
            << " is not a minisign public key\n";
        return kFailed;
    }
    const std::string& installer = arguments.operands.front();
    // VerifyInstaller takes its trusted keys as a list of base64 texts, so the parsed key is
    // encoded again. The list holds this key only, so no other key is accepted here.
    const std::vector<std::string> trusted = {PublicKeyBase64(*key)};
    const SignatureCheck check = VerifyInstaller(installer, trusted, current_build);
    if (check != SignatureCheck::kValid) {
        err << "vellumark-sign: " << PrintableName(installer) << ": " << ToText(check) << "\n";
        return kFailed;
    }
    out << PrintableName(installer) << ": " << ToText(check) << "\n";
    return kSucceeded;
}

}  // namespace

int RunSignCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                   std::ostream& err) {
    // The bare word "help" is not a declared command, so it is answered before the parser sees it,
    // and only as the first argument.
    if (!arguments.empty() && arguments.front() == "help") {
        out << SignUsage();
        return kSucceeded;
    }
    // Owns the CLI11 app that the three CommandOptions point into, so it is declared before them
    // and destroyed after them.
    ToolCommandLine line("vellumark-sign", SignUsage());
    CLI::App& app = line.app();
    const CommandOptions keygen(app, "keygen", "make a key pair", {"-p", "-s", "--password-file"},
                                {"--unencrypted", "--force"});
    const CommandOptions sign(app, "sign", "sign an installer",
                              {"--key", "--build", "--password-file"}, {});
    const CommandOptions verify(app, "verify", "check a signed installer",
                                {"--pubkey", "--newer-than"}, {});
    // A value here means the command line has been dealt with already, and it is the exit code to
    // return.
    if (const std::optional<int> done = line.Parse(arguments, out, err)) return *done;
    // Turns an exception from a command into one line on `err` and exit code 1 instead of ending
    // the process abruptly.
    try {
        if (keygen.Chosen()) return Keygen(keygen.Read(), out, err);
        if (sign.Chosen()) return Sign(sign.Read(), out, err);
        if (verify.Chosen()) return Verify(verify.Read(), out, err);
        // Reached when parsing succeeded without naming a command.
        return line.UsageError("no command", err);
    } catch (const std::exception& error) {
        err << "vellumark-sign: " << error.what() << "\n";
        return kFailed;
    }
}

std::string SignUsage() {
    // The raw string is split so that the default comes from kDefaultNewerThan; the text reads
    // "(default 0)" and follows the constant.
    return std::string(R"(Usage:
  vellumark-sign keygen -p PUBLIC_KEY_FILE -s SECRET_KEY_FILE
                        [--unencrypted | --password-file FILE] [--force]
  vellumark-sign sign --key SECRET_KEY_FILE --build N [--password-file FILE] INSTALLER
  vellumark-sign verify --pubkey PUBLIC_KEY_FILE [--newer-than N] INSTALLER
  vellumark-sign --help | --version

Signs Vellumark Script Creator installers so that the program's "Update" dialog starts them.
Keys and signatures are in minisign's format.

keygen  makes a key pair. The secret key is protected by a password (asked twice on the
        terminal, or the first line of --password-file), as minisign protects it, unless
        --unencrypted. Existing files are kept unless --force.
sign    appends to INSTALLER its signature as the installer of build N (the build number that
        the update server announces). An installer that is already signed is left alone.
verify  checks INSTALLER as the program does, with this public key, for a build above N
        (default )") +
           std::to_string(kDefaultNewerThan) + R"().

Exit codes: 0 done (verify: the signature is valid); 1 failed (verify: not valid); 2 wrong usage.
)";
}

}  // namespace vellumark::update
