#include "settings/stored_inputs.h"

#include <string>

namespace vellumark {

void ReadStoredInputs(const ProfileSettings& settings, InputValues& values) {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        InputValue& value = values[i];
        switch (row.kind) {
            case InputKind::kGeometry:
                value.number = settings.ReadInteger(row.key, value.number);
                break;
            case InputKind::kFlag:
                value.ticked = settings.ReadBool(row.key, value.ticked);
                break;
            case InputKind::kPath:
            case InputKind::kText:
            case InputKind::kNumber:
                value.text = settings.ReadString(row.key, row.when_missing.value_or(value.text));
                break;
        }
    }
}

ProfileWriteResult WriteStoredInputs(const ProfileSettings& settings, const InputValues& values) {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        const InputValue& value = values[i];
        ProfileWriteResult result = ProfileWriteResult::kWritten;
        switch (row.kind) {
            case InputKind::kGeometry:
                result = settings.WriteInteger(row.key, value.number);
                break;
            case InputKind::kFlag:
                result = settings.WriteBool(row.key, value.ticked);
                break;
            case InputKind::kPath:
            case InputKind::kText:
            case InputKind::kNumber:
                result = settings.WriteString(row.key, value.text);
                break;
        }
        if (result != ProfileWriteResult::kWritten) return result;
    }
    return ProfileWriteResult::kWritten;
}

}  // namespace vellumark
