// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/stored_inputs.h"

#include <string>

namespace vellumark {

// Carries the inputs between the settings file and an InputValues array, in both directions by one
// loop over kWindowInputs. Element i of the array belongs to row i of the table, and the row's
// kind decides which member of the element is used. Reading takes a single snapshot and hands it
// to the second overload; writing gathers its changes first and passes them on in one call.
void ReadStoredInputs(const ProfileSettings& settings, InputValues& values) {
    ReadStoredInputs(settings.ReadAll(), values);
}

void ReadStoredInputs(const ProfileSnapshot& stored, InputValues& values) {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        InputValue& value = values[i];
        switch (row.kind) {
            case InputKind::kGeometry:
                // The present value is the fallback, so `values` has to be filled before the call,
                // for example by InitialInputValues().
                value.number = stored.ReadInteger(row.key, value.number);
                break;
            case InputKind::kFlag:
                value.ticked = stored.ReadBool(row.key, value.ticked);
                break;
            case InputKind::kPath:
            case InputKind::kText:
            case InputKind::kNumber:
                // A row's `when_missing` wins over the present text: without a "firstindex" key
                // the text becomes "0", whatever it was before.
                value.text = stored.ReadString(row.key, row.when_missing.value_or(value.text));
                break;
        }
    }
}

ProfileBatchResult WriteStoredInputs(const ProfileSettings& settings, const InputValues& values) {
    ProfileChanges changes;
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        const InputValue& value = values[i];
        switch (row.kind) {
            case InputKind::kGeometry:
                changes.SetInteger(row.key, value.number);
                break;
            case InputKind::kFlag:
                changes.SetBool(row.key, value.ticked);
                break;
            case InputKind::kPath:
            case InputKind::kText:
            case InputKind::kNumber:
                changes.SetString(row.key, value.text);
                break;
        }
    }
    // Nothing reaches the file before this call; the loop only fills `changes`.
    return settings.Write(changes);
}

std::string UnstorableValuesSentence(const std::vector<std::string>& keys) {
    std::string names;
    // The separator is left out while `names` is empty, so keys "a" and "b" give "a, b".
    for (const std::string& key : keys)
        names.append(names.empty() ? "" : ", ").append(key);
    return "Not saved, since a line break cannot be stored: " + names +
           " (the other settings were saved)";
}

}  // namespace vellumark
