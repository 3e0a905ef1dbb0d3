#pragma once

// The command line of vellumark-update-server.

#include <string>
#include <string_view>
#include <vector>

#include "publisher/update_server.h"

namespace vellumark::update {

struct ServerCommandLine {
    enum class Outcome { kRun, kShowHelp, kShowVersion, kUsageError };
    Outcome outcome = Outcome::kRun;
    // The help or version text to print; for kUsageError one line naming what is wrong.
    std::string text;
    std::string folder;
    std::string public_key_file;  // empty: none given
    bool allow_unsigned = false;
    ServerSettings settings;
};

// Reads the arguments after the program's name.
ServerCommandLine ParseServerCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace vellumark::update
