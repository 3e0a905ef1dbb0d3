// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "settings/window_inputs.h"

namespace vellumark {

// Reads every input from a settings file written by the window, over `values`, with the
// window's rules and defaults. False, leaving `values` as they were, when the file cannot be
// read.
bool LoadSnippetSettings(const std::string& path, InputValues& values);

}  // namespace vellumark
