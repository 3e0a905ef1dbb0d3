#pragma once

#include <string>

#include "cli/snippet_command_line.h"

namespace vellumark {

// Fills `command` from a settings file written by the window: folders, aliases, every option
// and the start index, read with the window's rules and defaults. False, leaving `command`
// as it was, when the file cannot be read.
bool LoadSnippetSettings(const std::string& path, SnippetCommand& command);

}  // namespace vellumark
