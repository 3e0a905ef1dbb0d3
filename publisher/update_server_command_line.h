#pragma once

// The command line of vellumark-update-server.

#include <string>
#include <string_view>
#include <vector>

#include "publisher/update_release.h"
#include "publisher/update_server.h"

namespace vellumark::update {

struct ServerCommandLine {
    enum class Outcome { kRun, kShowHelp, kUsageError };
    Outcome outcome = Outcome::kRun;
    std::string error;  // for kUsageError
    std::string folder;
    std::string public_key_file;  // empty: none given
    bool allow_unsigned = false;
    ServerSettings settings;
};

// Reads the arguments after the program's name.
ServerCommandLine ParseServerCommandLine(const std::vector<std::string_view>& arguments);

// The --help text, exit codes and folder layout included.
std::string_view ServerUsage();

}  // namespace vellumark::update
