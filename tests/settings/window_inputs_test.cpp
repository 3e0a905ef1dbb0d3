// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/window_inputs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "settings/profile_settings.h"
#include "settings/setting_keys.h"
#include "settings/stored_inputs.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::TempFolder;

// An unknown key makes InputIndex return the size of the table, and at() checks that index, so a
// mistyped key in a test ends in an exception when there is one value per row.
const InputValue& ValueOf(const InputValues& values, std::string_view key) {
    return values.at(InputIndex(key));
}

// The overload for values that a test may change: it returns a reference into the caller's own
// set, so assigning through it edits that set.
InputValue& ValueOf(InputValues& values, std::string_view key) {
    return values.at(InputIndex(key));
}

TEST(WindowInputsTest, EveryKeyControlAndOptionStandsOnce) {
    std::set<std::string_view> keys;
    std::set<std::string_view> controls;
    std::set<std::string_view> command_lines;
    for (const WindowInput& row : kWindowInputs) {
        // insert() reports false in second when the entry was there already, so a repeated key
        // fails at its second row and the message names it.
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        // A row may have no control. Such rows are left out, or their empty names would count as
        // duplicates of one another; the command-line names below are handled the same way.
        if (!row.control.empty()) {
            EXPECT_TRUE(controls.insert(row.control).second) << row.key;
        }
        if (!row.command_line.empty()) {
            EXPECT_TRUE(command_lines.insert(row.command_line).second) << row.key;
        }
    }
    // One past the last index stands for "not found", so callers must compare with the size before
    // using the result as an index.
    EXPECT_EQ(InputIndex("no such key"), kWindowInputs.size());
}

// The window starts as the options' defaults; only the folders have texts of their own.
TEST(WindowInputsTest, InitialValuesGiveTheDefaultOptions) {
    const InputValues initial = InitialInputValues();
    EXPECT_EQ(ValueOf(initial, "thumb_folder").text, "Folder containing thumbnails");
    EXPECT_EQ(ValueOf(initial, "files_folder").text, "Folder containing the pictures");
    EXPECT_EQ(ValueOf(initial, "duration").text, "5000");
    EXPECT_EQ(ValueOf(initial, "firstindex").text, "1");
    EXPECT_TRUE(ValueOf(initial, "check2").ticked);
    EXPECT_FALSE(ValueOf(initial, "check15").ticked);

    const SnippetOptions options = ToSnippetOptions(initial);
    // A plain SnippetOptions holds the defaults of the generator. Comparing against it, and not
    // against literals, ties the window's starting texts and ticks to those defaults: if one side
    // changes alone, this test fails.
    const SnippetOptions defaults;
    EXPECT_EQ(options.ThumbnailAlias, defaults.ThumbnailAlias);
    EXPECT_EQ(options.SlideDuration, defaults.SlideDuration);
    EXPECT_EQ(options.StartIndex, defaults.StartIndex);
    EXPECT_EQ(options.CenterThumbnails, defaults.CenterThumbnails);
    EXPECT_EQ(options.LoopSlideshow, defaults.LoopSlideshow);
    EXPECT_EQ(options.ScriptHost, defaults.ScriptHost);
}

// Each input reaches its own option and no other.
TEST(WindowInputsTest, EachInputFeedsItsOwnOption) {
    struct Row {
        std::string_view key;
        // A pointer to member lets one loop read and flip a different field for each row, in both
        // the converted and the expected options.
        bool SnippetOptions::*flag;
    };
    for (const Row& row :
         {Row{"check1", &SnippetOptions::ThumbnailBorders},
          Row{"check7", &SnippetOptions::UseBackgroundColor},
          Row{"check13", &SnippetOptions::SeparateWindowOnClick},
          Row{"check14", &SnippetOptions::Panning}, Row{"check15", &SnippetOptions::PhpWrap},
          Row{"check17", &SnippetOptions::SortDescending}}) {
        // Each row starts from fresh values, so a tick flipped for an earlier row cannot hide or
        // cause a difference here.
        InputValues values = InitialInputValues();
        ValueOf(values, row.key).ticked = !ValueOf(values, row.key).ticked;
        const SnippetOptions changed = ToSnippetOptions(values);
        SnippetOptions expected;
        // The brackets are needed because ! binds tighter than .*, so without them the ! would
        // apply to the whole options object.
        expected.*row.flag = !(expected.*row.flag);
        EXPECT_EQ(changed.*row.flag, expected.*row.flag) << row.key;
        // These three fields also serve as witnesses for the other rows. In the check7 row, for
        // example, they must still have their defaults; in the check15 row, PhpWrap must equal its
        // flipped value.
        EXPECT_EQ(changed.PhpWrap, expected.PhpWrap) << row.key;
        EXPECT_EQ(changed.Panning, expected.Panning) << row.key;
        EXPECT_EQ(changed.ThumbnailBorders, expected.ThumbnailBorders) << row.key;
    }
    InputValues values = InitialInputValues();
    ValueOf(values, "shadedback").text = "navy";
    ValueOf(values, "fontsize").text = "14";
    const SnippetOptions options = ToSnippetOptions(values);
    EXPECT_EQ(options.ShadeColor, "navy");
    EXPECT_EQ(options.FontSize, "14");
    // The shade colour was typed and the background colour was not, so a default here shows that
    // the two colour texts are not crossed.
    EXPECT_EQ(options.BackgroundColor, "#000000");
}

TEST(WindowInputsTest, StartIndexReadsAsANumberOrZero) {
    struct Row {
        const char* text;
        std::int32_t index;
    };
    // The whole text has to be a number: "1.5" gives 0, not 1. A leading '$' marks hexadecimal, so
    // "$10" is 16, and a minus sign is accepted.
    for (const Row& row :
         {Row{"12", 12}, Row{"$10", 16}, Row{"-1", -1}, Row{"1.5", 0}, Row{"", 0}, Row{"abc", 0}}) {
        InputValues values = InitialInputValues();
        ValueOf(values, "firstindex").text = row.text;
        EXPECT_EQ(ToSnippetOptions(values).StartIndex, row.index) << row.text;
    }
}

TEST(WindowInputsTest, CommandLineValuesFlipSwitchesAndTickTheirBoxes) {
    InputValues values = InitialInputValues();
    // The value passed for a switch is empty because its presence is the whole message. The result
    // comes from the initial tick: check2 starts ticked and becomes clear, check15 starts clear
    // and becomes ticked.
    ApplyCommandLineValue(InputIndex("check2"), "", values);   // --no-center
    ApplyCommandLineValue(InputIndex("check15"), "", values);  // --php
    ApplyCommandLineValue(InputIndex("background"), "#fff", values);
    EXPECT_FALSE(ValueOf(values, "check2").ticked);
    EXPECT_TRUE(ValueOf(values, "check15").ticked);
    EXPECT_EQ(ValueOf(values, "background").text, "#fff");
    // Giving a background colour also ticks check7, the box behind UseBackgroundColor; nobody set
    // that box directly here.
    EXPECT_TRUE(ValueOf(values, "check7").ticked);
    // A switch sets the opposite of the initial tick, not of the current one.
    ApplyCommandLineValue(InputIndex("check2"), "", values);
    EXPECT_FALSE(ValueOf(values, "check2").ticked);
    // An input that cannot be given this way throws instead of being ignored, so a wrong index
    // from a caller does not pass unnoticed.
    EXPECT_THROW(ApplyCommandLineValue(InputIndex("top"), "1", values), std::logic_error);
}

// Gives each test its own folder and settings object, so no test sees a file saved by another.
// Nothing is written until a test does so.
class StoredInputsTest : public testing::Test {
protected:
    // The body runs after both members are built, so folder_ can already supply the path.
    StoredInputsTest() { settings_.SetPath(folder_.Child("Dizirirere.ini")); }

    // Reads the file again at each call, so it shows the state after the latest write. A file that
    // cannot be read gives an empty text.
    std::string Written() const {
        return testing_support::ReadWholeFile(settings_.path()).value_or("");
    }

    // Declared before settings_, so it is built first and destroyed last, and the folder outlives
    // the object whose path points into it.
    TempFolder folder_;
    ProfileSettings settings_{std::string(kSettingsSection)};
};

TEST_F(StoredInputsTest, MissingAndUnreadableKeysKeepTheValueOrTheirFallback) {
    folder_.WriteFile("Dizirirere.ini",
                      "[TorvanZovuvu]\r\ntop=0x20\r\nleft=west\r\ncheck2=no\r\ncheck4=7\r\n"
                      "thumb_folder=\r\nduration=abc\r\n");
    InputValues values = InitialInputValues();
    // A number set by the test shows that "west" leaves the caller's value in place, and does not
    // turn it into 0 or some other default.
    ValueOf(values, "left").number = 40;
    // Reads over the values passed in. That is why the result depends on what they held before: an
    // unreadable number or tick leaves them as they were.
    ReadStoredInputs(settings_, values);
    EXPECT_EQ(ValueOf(values, "top").number, 32);
    EXPECT_EQ(ValueOf(values, "left").number, 40);
    EXPECT_TRUE(ValueOf(values, "check2").ticked);
    EXPECT_TRUE(ValueOf(values, "check4").ticked);
    EXPECT_EQ(ValueOf(values, "thumb_folder").text, "");  // an empty value is a value
    EXPECT_EQ(ValueOf(values, "duration").text, "abc");   // texts are kept as typed
    // A text key absent from the file takes its fallback, here the prompt for the alias.
    EXPECT_EQ(ValueOf(values, "files_alias").text, "Web page alias for the pictures");
    EXPECT_EQ(ValueOf(values, "firstindex").text, "0");  // never saved: "0", not "1"
}

TEST_F(StoredInputsTest, WritesEveryKeyInTheTablesOrderAndReadsItBack) {
    InputValues values = InitialInputValues();
    ValueOf(values, "height").number = -5;
    // The text mixes a byte that is not valid UTF-8, a control byte, a space and an '='. The
    // length 14 is the whole literal without its closing zero byte.
    ValueOf(values, "thumb_folder").text = std::string("/ph\xE9otos/\x01 a=b", 14);
    ValueOf(values, "check16").ticked = true;
    ASSERT_EQ(WriteStoredInputs(settings_, values).result, ProfileWriteResult::kWritten);

    const std::string written = Written();
    std::size_t at = 0;
    for (const WindowInput& row : kWindowInputs) {
        // The line break in front and the '=' behind make this match a whole key, so "check1" is
        // not found inside "check16". Starting from the previous match makes a key that stands too
        // early fail.
        const std::size_t found = written.find("\r\n" + std::string(row.key) + "=", at);
        // Has to stop the test: npos + 1 is 0, so going on would restart the search at the top and
        // blur the order check.
        ASSERT_NE(found, std::string::npos) << row.key;
        // Moves just past the CR of the match, so the CR LF that ends this key's line can still be
        // found as the start of the next.
        at = found + 1;
    }
    EXPECT_NE(written.find("\r\ncheck16=1\r\ncheck17=0\r\nfirstindex=1\r\n"), std::string::npos);

    // Reading goes into fresh values, so the height of -5, the folder and the tick of check16 can
    // only have come from the file.
    InputValues read = InitialInputValues();
    ReadStoredInputs(settings_, read);
    EXPECT_EQ(read, values);
}

TEST_F(StoredInputsTest, AFileThatCannotBeWrittenSaysWhy) {
    // The folder "missing" is never created, so there is no place to put the file.
    settings_.SetPath(folder_.Child("missing/Dizirirere.ini"));
    EXPECT_EQ(WriteStoredInputs(settings_, InitialInputValues()).result,
              ProfileWriteResult::kCannotWriteFile);
}

// A folder name may hold a line break on Linux; written raw it would start keys and sections
// of its own. That one key keeps its stored value and every other key is saved.
TEST_F(StoredInputsTest, AFolderWithALineBreakIsNamedAndTheOtherKeysAreSaved) {
    InputValues before = InitialInputValues();
    // Saved first, so the key has an earlier value that the refused write could damage.
    ValueOf(before, "files_folder").text = "/photos/full";
    ASSERT_EQ(WriteStoredInputs(settings_, before).result, ProfileWriteResult::kWritten);

    InputValues values = before;
    // Raw, these lines would repeat the section header and clear check1.
    ValueOf(values, "files_folder").text = "/photos/a\n[TorvanZovuvu]\ncheck1=0\nb";
    ValueOf(values, "check16").ticked = true;
    const ProfileBatchResult result = WriteStoredInputs(settings_, values);
    EXPECT_EQ(result.result, ProfileWriteResult::kValueHasLineBreak);
    EXPECT_EQ(result.unstored_keys, std::vector<std::string>{"files_folder"});

    InputValues read = InitialInputValues();
    ReadStoredInputs(settings_, read);
    // The refused key is left alone, neither emptied nor cut at the line break.
    EXPECT_EQ(ValueOf(read, "files_folder").text, "/photos/full");
    EXPECT_TRUE(ValueOf(read, "check16").ticked);
    // The same first and last position means that the header stands once; the reads above have
    // shown that the section is there.
    EXPECT_EQ(Written().find("[TorvanZovuvu]"), Written().rfind("[TorvanZovuvu]"));
}

}  // namespace
}  // namespace vellumark
