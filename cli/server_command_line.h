// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command line of vellumark-update-server.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "publisher/update_server.h"

namespace vellumark::update {

struct ServerCommandLine {
    std::string folder;
    std::string public_key_file;  // empty: none given
    bool allow_unsigned = false;
    ServerSettings settings;
};

// What the arguments after the program's name ask for: the server to run, or an exit code once
// --help, --version or a mistake has been answered on `out` or `err`.
struct ParsedServerCommandLine {
    std::optional<int> exit_code;
    ServerCommandLine line;
};

ParsedServerCommandLine ParseServerCommandLine(std::span<const std::string_view> arguments,
                                               std::ostream& out, std::ostream& err);

}  // namespace vellumark::update
