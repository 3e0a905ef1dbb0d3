#pragma once

#include <array>
#include <string_view>

namespace vellumark {

// Where the window keeps its inputs between runs: a profile file beside the program.
inline constexpr std::string_view kSettingsFileName = "Dizirirere.ini";
inline constexpr std::string_view kSettingsSection = "TorvanZovuvu";

enum class SettingKind { Integer, Boolean, Text };

struct SettingKey {
    std::string_view name;
    SettingKind kind;
    std::string_view control;  // object name of the window's control; empty for the window
};

// Every key of the settings section, in the one order in which they are read and written.
inline constexpr std::array<SettingKey, 30> kSettingKeys = {{
    {"top", SettingKind::Integer, ""},
    {"left", SettingKind::Integer, ""},
    {"width", SettingKind::Integer, ""},
    {"height", SettingKind::Integer, ""},
    {"thumb_folder", SettingKind::Text, "API_edit1"},
    {"files_folder", SettingKind::Text, "API_edit2"},
    {"thumb_alias", SettingKind::Text, "API_edit3"},
    {"files_alias", SettingKind::Text, "API_edit4"},
    {"check1", SettingKind::Boolean, "API_checkbox1"},
    {"check2", SettingKind::Boolean, "API_checkbox2"},
    {"check3", SettingKind::Boolean, "API_checkbox3"},
    {"duration", SettingKind::Text, "API_edit5"},
    {"check4", SettingKind::Boolean, "API_checkbox4"},
    {"check5", SettingKind::Boolean, "API_checkbox5"},
    {"check6", SettingKind::Boolean, "API_checkbox6"},
    {"check7", SettingKind::Boolean, "API_checkbox7"},
    {"background", SettingKind::Text, "API_edit6"},
    {"check8", SettingKind::Boolean, "API_checkbox8"},
    {"check9", SettingKind::Boolean, "API_checkbox9"},
    {"shadedback", SettingKind::Text, "API_edit7"},
    {"check10", SettingKind::Boolean, "API_checkbox10"},
    {"fontsize", SettingKind::Text, "API_edit8"},
    {"check11", SettingKind::Boolean, "API_checkbox11"},
    {"check12", SettingKind::Boolean, "API_checkbox12"},
    {"check13", SettingKind::Boolean, "API_checkbox13"},
    {"check14", SettingKind::Boolean, "API_checkbox14"},
    {"check15", SettingKind::Boolean, "API_checkbox15"},
    {"check16", SettingKind::Boolean, "API_checkbox16"},
    {"check17", SettingKind::Boolean, "API_checkbox17"},
    {"firstindex", SettingKind::Text, "API_edit9"},
}};

}  // namespace vellumark
