#pragma once

#include "settings/profile_file.h"
#include "settings/profile_settings.h"
#include "settings/window_inputs.h"

namespace vellumark {

// Reads every input the settings file holds over `values`. A key that is missing (or, for a
// number or a tick, unreadable) keeps the value it has, or gives the row's `when_missing`.
void ReadStoredInputs(const ProfileSettings& settings, InputValues& values);

// Writes every input, in the table's order. Stops at the first key that cannot be written,
// leaving the ones before it written, and says why.
ProfileWriteResult WriteStoredInputs(const ProfileSettings& settings, const InputValues& values);

}  // namespace vellumark
