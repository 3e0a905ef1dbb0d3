// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/snippet_settings.h"

#include "settings/profile_settings.h"
#include "settings/setting_keys.h"
#include "settings/stored_inputs.h"

namespace vellumark {

// Tests readability first, so a failure returns before `values` is touched; otherwise
// ReadStoredInputs fills `values` from the settings section of that file.
bool LoadSnippetSettings(const std::string& path, InputValues& values) {
    if (!ProfileFile(path).CanRead()) return false;
    ProfileSettings settings{std::string(kSettingsSection)};
    settings.SetPath(path);
    ReadStoredInputs(settings, values);
    return true;
}

}  // namespace vellumark
