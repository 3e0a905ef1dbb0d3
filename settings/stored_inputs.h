// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "settings/profile_file.h"
#include "settings/profile_settings.h"
#include "settings/window_inputs.h"

namespace vellumark {

// Reads every input the settings file holds over `values`, from one reading of the file. A key
// that is missing (or, for a number or a tick, unreadable) keeps the value it has, or gives the
// row's `when_missing`.
void ReadStoredInputs(const ProfileSettings& settings, InputValues& values);
// The same from a reading already made.
void ReadStoredInputs(const ProfileSnapshot& stored, InputValues& values);

// Writes every input, in the table's order, in one replacement of the file: a save that fails
// or is killed half-way leaves the old settings whole. A value holding a line break is not
// stored (the key keeps its stored value) and is named in the result.
ProfileBatchResult WriteStoredInputs(const ProfileSettings& settings, const InputValues& values);

// What the user is told when values could not be stored for holding a line break.
std::string UnstorableValuesSentence(const std::vector<std::string>& keys);

}  // namespace vellumark
