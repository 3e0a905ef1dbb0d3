// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace vellumark {

// Where the window keeps its inputs between runs: a profile file beside the program. The keys
// of the section are the rows of kWindowInputs (settings/window_inputs.h).
inline constexpr std::string_view kSettingsFileName = "Dizirirere.ini";
inline constexpr std::string_view kSettingsSection = "TorvanZovuvu";

}  // namespace vellumark
