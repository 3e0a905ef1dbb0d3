// vellumark-snippet: the snippet generator without a window, for scripted site builds.

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/snippet_command_line.h"
#include "cli/snippet_settings.h"

int main(int argc, char** argv) {
    using vellumark::ParsedSnippetCommandLine;
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const ParsedSnippetCommandLine parsed =
        vellumark::ParseSnippetCommandLine(arguments, vellumark::LoadSnippetSettings);
    switch (parsed.outcome) {
        case ParsedSnippetCommandLine::Outcome::ShowHelp:
            std::cout << vellumark::SnippetUsage();
            return std::cout.flush() ? 0 : 1;
        case ParsedSnippetCommandLine::Outcome::UsageError:
            std::cerr << "vellumark-snippet: " << parsed.error << "\n\n"
                      << vellumark::SnippetUsage();
            return 2;
        case ParsedSnippetCommandLine::Outcome::SettingsUnreadable:
            std::cerr << "vellumark-snippet: " << parsed.error << "\n";
            return 1;
        case ParsedSnippetCommandLine::Outcome::Run:
            break;
    }
    return vellumark::RunSnippetCommand(parsed.command, std::cout, std::cerr);
}
