// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/window_inputs.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "core/integer_text.h"

namespace vellumark {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Clang before 17 does not deduce an aggregate's template arguments by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Every row's kind agrees with the field it names, and its keys and ticks resolve: a wrong row
// fails the build instead of misreading a settings file.
constexpr bool RowIsConsistent(const WindowInput& row) {
    if (InputIndex(row.key) >= kWindowInputs.size()) return false;
    if (!row.ticks.empty()) {
        const std::size_t ticked = InputIndex(row.ticks);
        if (ticked >= kWindowInputs.size() || kWindowInputs[ticked].kind != InputKind::kFlag) {
            return false;
        }
    }
    switch (row.kind) {
        case InputKind::kGeometry:
            return row.side != nullptr && row.control.empty() &&
                   std::holds_alternative<std::monostate>(row.option);
        case InputKind::kPath:
            return !row.control.empty() && std::holds_alternative<std::monostate>(row.option);
        case InputKind::kText:
            return !row.control.empty() &&
                   (std::holds_alternative<std::string SnippetOptions::*>(row.option) ||
                    std::holds_alternative<std::monostate>(row.option));
        case InputKind::kNumber:
            return !row.control.empty() &&
                   (std::holds_alternative<std::string SnippetOptions::*>(row.option) ||
                    std::holds_alternative<std::int32_t SnippetOptions::*>(row.option));
        case InputKind::kFlag:
            return !row.control.empty() && row.value_name.empty() &&
                   std::holds_alternative<bool SnippetOptions::*>(row.option);
    }
    return false;
}

constexpr bool TableIsConsistent() {
    return std::ranges::all_of(kWindowInputs, RowIsConsistent);
}
static_assert(TableIsConsistent(), "a row of kWindowInputs does not match its kind");

}  // namespace

std::string_view ToText(InputKind kind) {
    switch (kind) {
        case InputKind::kGeometry:
            return "geometry";
        case InputKind::kPath:
            return "path";
        case InputKind::kText:
            return "text";
        case InputKind::kNumber:
            return "number";
        case InputKind::kFlag:
            return "flag";
    }
    return "unknown input kind";
}

InputValues InitialInputValues() {
    const SnippetOptions defaults;
    InputValues values;
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        InputValue& value = values[i];
        value.text = std::string(row.initial);
        std::visit(Overloaded{
                       [](std::monostate) {},
                       [&](bool SnippetOptions::*field) { value.ticked = defaults.*field; },
                       [&](std::string SnippetOptions::*field) { value.text = defaults.*field; },
                       [&](std::int32_t SnippetOptions::*field) {
                           value.text = std::to_string(defaults.*field);
                       },
                   },
                   row.option);
    }
    return values;
}

SnippetOptions ToSnippetOptions(const InputValues& values) {
    SnippetOptions options;
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const InputValue& value = values[i];
        std::visit(Overloaded{
                       [](std::monostate) {},
                       [&](bool SnippetOptions::*field) { options.*field = value.ticked; },
                       [&](std::string SnippetOptions::*field) { options.*field = value.text; },
                       [&](std::int32_t SnippetOptions::*field) {
                           options.*field = ParseIntegerText(value.text).value_or(0);
                       },
                   },
                   kWindowInputs[i].option);
    }
    return options;
}

void ApplyCommandLineValue(std::size_t input, std::string_view text, InputValues& values) {
    const WindowInput& row = kWindowInputs.at(input);
    if (row.kind == InputKind::kGeometry) {
        throw std::logic_error("the window's geometry has no command-line option");
    }
    if (row.kind == InputKind::kFlag) {
        values[input].ticked = !InitialInputValues()[input].ticked;
    } else {
        values[input].text = std::string(text);
    }
    if (!row.ticks.empty()) values[InputIndex(row.ticks)].ticked = true;
}

}  // namespace vellumark
