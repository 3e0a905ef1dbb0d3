// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/tool_command_line.h"

#include <cctype>
#include <vector>

#include "core/build_settings.h"

namespace vellumark {
namespace {

// CLI11's message, reworded where it reads badly; it always names the argument.
std::string MistakeText(const CLI::ParseError& error) {
    std::string what = error.what();
    constexpr std::string_view kFlagValue = " was given a disallowed flag override";
    if (const std::size_t at = what.find(kFlagValue); at != std::string::npos) {
        std::string name = what.substr(0, at);
        // The name may come without its dashes: "force" becomes "--force" and a single letter "f"
        // becomes "-f".
        if (!name.starts_with("-")) name.insert(0, name.size() == 1 ? "-" : "--");
        return name + " takes no value";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
        what.ends_with(" missing")) {
        // Keeps the part before the colon: "--size: 1 required INT missing" becomes "--size needs
        // a value".
        return what.substr(0, what.find(':')) + " needs a value";
    }
    // A sentence starts lower case after "program: ", a name in capitals ("FOLDER") stays.
    if (what.size() > 1 && std::islower(static_cast<unsigned char>(what[1])) != 0) {
        // "The following" has a small second letter and becomes "the following"; "--size" has a
        // dash there and is left alone.
        what.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(what.front())));
    }
    return what;
}

}  // namespace

std::string VersionLine(std::string_view program) {
    std::string line(program);
    line.append(" ").append(build::kVersion);
    return line;
}

// app_ is built from program_, so program_ has to stay declared before it in the class.
ToolCommandLine::ToolCommandLine(std::string program, std::string usage)
    : program_(std::move(program)), usage_(std::move(usage)), app_(std::string(), program_) {
    app_.set_help_flag("-h,--help", "show this text and exit");
    app_.set_version_flag("--version", VersionLine(program_), "show the version and exit");
    // An option given twice keeps every value; the tool decides which one counts.
    app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Looks at each argument before CLI11 does, to settle the "=" forms itself. The tool's options
// must be declared by then, or FindOption cannot know them.
std::optional<int> ToolCommandLine::Parse(std::span<const std::string_view> arguments,
                                          std::ostream& out, std::ostream& err) {
    std::vector<std::string> words;
    for (std::string_view argument : arguments) {
        const std::size_t equals = argument.find('=');
        const CLI::Option* option = argument.starts_with("--") && equals != std::string_view::npos
                                        ? FindOption(argument.substr(0, equals))
                                        : nullptr;
        // A switch has room for no value, so "--force=1" is refused here, under the name as it was
        // typed.
        if (option != nullptr && option->get_expected_max() == 0) {
            return UsageError(std::string(argument.substr(0, equals)) + " takes no value", err);
        }
        // In "--thumbs=" the sign is at index 8 and the size is 9, so nothing follows it;
        // "--thumbs=x" goes to CLI11 unsplit.
        if (option != nullptr && equals + 1 == argument.size()) {
            // CLI11 would take the next argument as the value of "--opt="; the value is empty.
            words.emplace_back(argument.substr(0, equals));
            words.emplace_back();
        } else {
            words.emplace_back(argument);
        }
    }
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    // The help and version calls derive from ParseError, so their handlers must come before the
    // general one, or --help would end as a mistake.
    try {
        app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << Usage();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << Usage();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << VersionLine(program_) << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        return UsageError(MistakeText(error), err);
    }
    return std::nullopt;
}

std::string ToolCommandLine::Usage() const {
    return usage_.empty() ? app_.help() : usage_;
}

const CLI::Option* ToolCommandLine::FindOption(std::string_view name) {
    const std::string option_name(name);
    // The filter that accepts everything makes CLI11 return the declared commands; without a
    // filter it returns only those already parsed, and nothing has been parsed yet.
    std::vector<CLI::App*> places = app_.get_subcommands([](CLI::App*) { return true; });
    places.push_back(&app_);
    for (CLI::App* place : places) {
        // The lookup that does not throw lets an unknown name end as null, which leaves it to
        // CLI11 to report.
        if (const CLI::Option* option = place->get_option_no_throw(option_name)) return option;
    }
    return nullptr;
}

int ToolCommandLine::UsageError(std::string_view what, std::ostream& err) const {
    err << program_ << ": " << what << "; see --help\n";
    return kUsageExitCode;
}

}  // namespace vellumark
