// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/window_inputs.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "core/integer_text.h"

namespace vellumark {
namespace {

// Checks the input table at compile time and turns its rows into initial values, snippet options,
// help lines and command-line effects. Values live in an InputValues array indexed like
// kWindowInputs; a caller starts from InitialInputValues(), applies command-line values or choices
// to it, and converts the result with ToSnippetOptions(). Both conversions visit a row's member
// pointer through Overloaded, which joins one lambda per option type into a single visitor. The
// later functions index the array without further checks because the static_assert has already
// verified the table.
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
        // ApplyCommandLineValue() indexes the values with this result unchecked, so the key must
        // exist and belong to a check box, as "check3" does for "duration".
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
            // A text row may feed nothing, in which case its initial value comes from `initial`
            // instead of an option's default.
            return !row.control.empty() &&
                   (std::holds_alternative<std::string SnippetOptions::*>(row.option) ||
                    std::holds_alternative<std::monostate>(row.option));
        case InputKind::kNumber:
            // A number may also feed a string option, which receives the typed text without any
            // parsing.
            return !row.control.empty() &&
                   (std::holds_alternative<std::string SnippetOptions::*>(row.option) ||
                    std::holds_alternative<std::int32_t SnippetOptions::*>(row.option));
        case InputKind::kFlag:
            return !row.control.empty() && row.value_name.empty() &&
                   std::holds_alternative<bool SnippetOptions::*>(row.option);
    }
    return false;
}

// The choice option that reaches a row, by its flag: empty for none. Compared by name, not by
// address: GCC's undefined-behaviour sanitizer keeps addresses of different objects from being
// compared in a constant expression, and the table is checked at compile time.
constexpr std::string_view ChosenBy(const WindowInput& row) {
    // `chosen_by` is dereferenced without a test, so a row without a choice option must point at
    // kNoChoice and never hold nullptr.
    return row.chosen_by->command_line;
}

// A box of a group or of a choice option is a kFlag, with its choice when it has an option. A
// group has boxes to exclude, and the command line reaches them only through one choice option
// (or not at all), which cannot tick one box of the group without unticking the others.
constexpr bool ChoiceAndGroupAreConsistent(const WindowInput& row) {
    if (row.group == ExclusiveGroup::kNone && ChosenBy(row).empty()) return row.choice.empty();
    if (row.kind != InputKind::kFlag || !row.command_line.empty()) return false;
    // A choice option and a choice value come together or not at all; a box with only one of them
    // could not be picked properly by value.
    if (ChosenBy(row).empty() != row.choice.empty()) return false;
    if (row.group == ExclusiveGroup::kNone) return true;
    std::size_t members = 0;
    // The loop also meets `row` itself, so a count of 2 means at least one other box to exclude.
    // For kPathOrder it counts "check16" and "check17", which both name --sort.
    for (const WindowInput& other : kWindowInputs) {
        if (other.group != row.group) continue;
        if (ChosenBy(other) != ChosenBy(row)) return false;
        ++members;
    }
    return members >= 2;
}

constexpr bool TableIsConsistent() {
    return std::ranges::all_of(kWindowInputs, [](const WindowInput& row) {
        return RowIsConsistent(row) && ChoiceAndGroupAreConsistent(row);
    });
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
    // Reached only by a value outside the enumerators, since each case above returns.
    return "unknown input kind";
}

InputValues InitialInputValues() {
    const SnippetOptions defaults;
    InputValues values;
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        InputValue& value = values[i];
        // The row's own text goes in first and a string or number option then overwrites it. A
        // folder row has no option, so its placeholder stays.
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
        // The type of the option, not the row's kind, selects the conversion; rows that feed
        // nothing, such as the geometry and the folders, are passed over.
        std::visit(Overloaded{
                       [](std::monostate) {},
                       [&](bool SnippetOptions::*field) { options.*field = value.ticked; },
                       [&](std::string SnippetOptions::*field) { options.*field = value.text; },
                       [&](std::int32_t SnippetOptions::*field) {
                           // Text that does not parse is not reported here: "abc" simply gives the
                           // option 0.
                           options.*field =
                               ParseIntegerText(value.text).value_or(kNumberWhenUnreadable);
                       },
                   },
                   kWindowInputs[i].option);
    }
    return options;
}

void ApplyCommandLineValue(std::size_t input, std::string_view text, InputValues& values) {
    // at() throws std::out_of_range for an index past the table, which also covers the unchecked
    // values[input] below.
    const WindowInput& row = kWindowInputs.at(input);
    if (row.kind == InputKind::kGeometry) {
        throw std::logic_error("the window's geometry has no command-line option");
    }
    if (row.kind == InputKind::kFlag) {
        // The tick is derived from the initial state, not the present one, so giving the option
        // twice has the same effect as giving it once. `text` is ignored for a check box.
        values[input].ticked = !InitialInputValues()[input].ticked;
    } else {
        values[input].text = std::string(text);
    }
    // For example, --duration stores its text in "duration" and also ticks "check3".
    if (!row.ticks.empty()) values[InputIndex(row.ticks)].ticked = true;
}

std::string CommandLineHelp(std::size_t input) {
    std::string help(kWindowInputs.at(input).help);
    const auto replace = [&help](std::string_view placeholder, const std::string& value) {
        // Only the first occurrence of a placeholder is replaced, and a help text without it stays
        // as it is.
        if (const std::size_t at = help.find(placeholder); at != std::string::npos)
            help.replace(at, placeholder.size(), value);
    };
    replace("{default}", InitialInputValues()[input].text);
    replace("{unreadable}", std::to_string(kNumberWhenUnreadable));
    return help;
}

std::vector<std::size_t> ExcludedInputs(std::size_t input) {
    const ExclusiveGroup group = kWindowInputs.at(input).group;
    std::vector<std::size_t> excluded;
    if (group == ExclusiveGroup::kNone) return excluded;
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        // Members of a group need not be neighbours in the table. For "check16" the result holds
        // just the row of "check17"; a row outside any group has returned above with an empty
        // list.
        if (i != input && kWindowInputs[i].group == group) excluded.push_back(i);
    }
    return excluded;
}

std::vector<const ChoiceOption*> ChoiceOptions() {
    std::vector<const ChoiceOption*> options;
    for (const WindowInput& row : kWindowInputs) {
        // Options are told apart by address here, so two boxes share an option only if they point
        // at the same object. The sort option enters at "check16" and the alt option at
        // "altnames"; "dateasc" finds the sort option already listed.
        if (row.chosen_by != &kNoChoice &&
            std::find(options.begin(), options.end(), row.chosen_by) == options.end()) {
            options.push_back(row.chosen_by);
        }
    }
    return options;
}

std::vector<std::string_view> ChoiceValues(const ChoiceOption& option) {
    std::vector<std::string_view> choices;
    for (const WindowInput& row : kWindowInputs) {
        // For kSortChoice this gives asc, desc, date-asc and date-desc.
        if (row.chosen_by == &option) choices.push_back(row.choice);
    }
    return choices;
}

bool ApplyCommandLineChoice(const ChoiceOption& option, std::string_view value,
                            InputValues& values) {
    // The box is looked up before anything is unticked, so an unknown value leaves `values`
    // untouched.
    const auto picked = std::find_if(
        kWindowInputs.begin(), kWindowInputs.end(),
        [&](const WindowInput& row) { return row.chosen_by == &option && row.choice == value; });
    if (picked == kWindowInputs.end()) return false;
    // Clearing goes by option, not by exclusive group: "date-asc" also unticks both path-order
    // boxes. The picked box is ticked only afterwards, or this loop would clear it again.
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        if (kWindowInputs[i].chosen_by == &option) values[i].ticked = false;
    }
    values[static_cast<std::size_t>(picked - kWindowInputs.begin())].ticked = true;
    return true;
}

}  // namespace vellumark
