// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end tests of vellumark-snippet: real folders, the real program, its output and
// exit code.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <variant>

#include "cli/snippet_command_line.h"
#include "core/build_settings.h"
#include "settings/profile_file_io.h"
#include "tests/support/jpeg_marker_files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace vellumark {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using testing_support::ExifSegment;
using testing_support::JpegWithSegments;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::TempFolder;

// A thumbnail folder and a picture folder with two matching pictures each, plus a file that
// is not a JPEG in each.
class SnippetToolTest : public testing::Test {
protected:
    // The thumbnails carry a "t_" before the picture's name and so sort in the same order as the
    // pictures. The files hold the word "data" and are no real JPEGs: by default the program goes
    // by their names, and tests that need sizes, dates or captions write real ones over them.
    SnippetToolTest() {
        thumbs_ = gallery_.MakeFolder("thumbs");
        pictures_ = gallery_.MakeFolder("full");
        for (const char* name : {"thumbs/t_harbour.jpg", "thumbs/t_beach.jpg", "thumbs/x.txt",
                                 "full/beach.jpg", "full/harbour.jpg", "full/index.html"}) {
            gallery_.WriteFile(name, "data");
        }
    }

    // Takes the list by value, since the program's path is put in front of it.
    ProcessResult Run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), VELLUMARK_SNIPPET_TOOL);
        return RunProcess(arguments);
    }

    // The folders come first and the options of the test after them. Tests that leave out the
    // folders, or spell them differently, call Run() directly.
    ProcessResult RunOnGallery(const std::vector<std::string>& options) const {
        std::vector<std::string> arguments = {"--thumbs", thumbs_, "--pictures", pictures_};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Run(arguments);
    }

    TempFolder gallery_;
    // Full paths of the two folders, set in the constructor because the folders are made there.
    std::string thumbs_;
    std::string pictures_;
};

// Binary mode keeps the CR LF line ends that the snippet is compared with. A missing file gives an
// empty string, so the comparison fails and nothing is thrown.
std::string ReadGolden(const std::string& name) {
    std::ifstream file(std::string(VELLUMARK_GOLDEN_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(SnippetToolTest, PrintsTheWorkedExample) {
    const ProcessResult result = RunOnGallery(
        {"--thumb-alias", "/gallery/thumbs/", "--picture-alias=/gallery/full/", "--fading"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // The expected file names the default service; this build may name another.
    std::string expected = ReadGolden("worked_example.snippet");
    // The address is put together from the build settings, so a build for another script host
    // passes with the same expected file.
    const std::string script_line =
        "<script type=\"text/javascript\" src=\"" + std::string(build::kScriptScheme) + "://" +
        std::string(build::kScriptHost) + "/slide.js?k=" + std::string(build::kScriptKey) + "\">";
    // Replaces the text before the first CR LF, which is the first line. The line end itself and
    // all that follows stay as they are in the file.
    expected.replace(0, expected.find("\r\n"), script_line);
    EXPECT_EQ(result.out, expected);
}

// One run of the program: its options, the lines that must be in the output and the pieces of text
// that must not be.
struct OptionCase {
    std::vector<std::string> options;
    // Each entry has to reach the end of its line, as the test adds CR LF to it. An entry with a
    // CR LF inside asks for two lines directly after each other, which fixes their order.
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// GoogleTest prints the parameter of a failed case with this, so the report shows the options that
// were used.
std::ostream& operator<<(std::ostream& out, const OptionCase& c) {
    return out << testing::PrintToString(c.options);
}

// Takes the gallery from SnippetToolTest and adds the parameter, so each case runs on a fresh
// folder.
class SnippetToolOptionTest : public SnippetToolTest,
                              public testing::WithParamInterface<OptionCase> {};

// The exit code is asserted first: after a failed run the output would be empty, and the checks
// for absent text would pass without meaning anything.
TEST_P(SnippetToolOptionTest, ChangesTheSnippetAsAsked) {
    const ProcessResult result = RunOnGallery(GetParam().options);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    for (const std::string& line : GetParam().present) {
        EXPECT_THAT(result.out, HasSubstr(line + "\r\n"));
    }
    for (const std::string& text : GetParam().absent)
        EXPECT_THAT(result.out, Not(HasSubstr(text)));
}

// The first case fixes the defaults. With no alias given, the placeholder text stands directly
// before the file name. When --no-duration and --duration=7 are both given, the later one counts.
// --start-index takes "$10" as hexadecimal, so the two pictures get 16 and 17; "-1" gives -1 and
// 0; "1.5" is no whole number and counts as 0, giving 0 and 1. The two --sort cases use an empty
// alias and check the order by two neighbouring lines.
INSTANTIATE_TEST_SUITE_P(
    Options, SnippetToolOptionTest,
    testing::Values(
        OptionCase{{},
                   {"  viewer1.setSlideDuration(5000);", "<center>", "  viewer1.enableLoop();",
                    "  viewer1.add('Web page alias for the picturesbeach.jpg');",
                    // One line of the snippet, split for width.
                    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                    "  <img src=\"Web page alias for the thumbnailst_beach.jpg\" alt=\"\" "
                    "border=0></a>"},
                   {"setBackgroundColor", "setShadeColor", "setFontSize", "$js_text"}},
        OptionCase{{"--php"}, {"$js_text = <<< EOS", "EOS;", "echo $js_text;"}, {}},
        OptionCase{{"--no-center", "--borders"},
                   {"  <img src=\"Web page alias for the thumbnailst_beach.jpg\" alt=\"\"></a>"},
                   {"center>", "border=0"}},
        OptionCase{{"--duration", "3000"}, {"  viewer1.setSlideDuration(3000);"}, {}},
        OptionCase{{"--no-duration"}, {}, {"setSlideDuration"}},
        OptionCase{{"--no-duration", "--duration=7"}, {"  viewer1.setSlideDuration(7);"}, {}},
        OptionCase{{"--panning", "--fading", "--no-autoplay", "--no-loop", "--shade"},
                   {"  viewer1.enablePanning();", "  viewer1.enableFading();",
                    "  viewer1.disableAutoPlay();", "  viewer1.disableLoop();",
                    "  viewer1.enableShade();"},
                   {}},
        OptionCase{{"--background", "#fff", "--shade-color", "navy", "--font-size", "14"},
                   {"  viewer1.setBackgroundColor('#fff');", "  viewer1.setShadeColor('navy');",
                    "  viewer1.setFontSize(14);"},
                   {}},
        OptionCase{{"--no-close-on-click", "--start-stop-on-click", "--separate-window-on-click"},
                   {"  viewer1.setOnClickEvent(viewer1.startSlideShow);\r\n"
                    "  viewer1.setOnClickEvent(viewer1.permalink);"},
                   {"viewer1.close"}},
        OptionCase{{"--picture-alias", "", "--sort", "desc"},
                   {"  viewer1.add('harbour.jpg');\r\n  viewer1.add('beach.jpg');"},
                   {}},
        OptionCase{{"--picture-alias", "", "--sort", "asc"},
                   {"  viewer1.add('beach.jpg');\r\n  viewer1.add('harbour.jpg');"},
                   {}},
        OptionCase{{"--start-index", "$10"}, {"viewer1.show(16)\">", "viewer1.show(17)\">"}, {}},
        OptionCase{{"--start-index", "-1"}, {"viewer1.show(-1)\">", "viewer1.show(0)\">"}, {}},
        OptionCase{{"--start-index", "1.5"}, {"viewer1.show(0)\">", "viewer1.show(1)\">"}, {}}));

TEST_F(SnippetToolTest, StartsFromTheWindowsSettingsFile) {
    const std::string settings = gallery_.WriteFile(
        "Dizirirere.ini",
        "[TorvanZovuvu]\r\nthumb_folder=" + thumbs_ + "\r\nfiles_folder=" + pictures_ +
            "\r\nthumb_alias=/gallery/thumbs/\r\nfiles_alias=/gallery/full/\r\ncheck2=1\r\n"
            "check4=1\r\ncheck16=1\r\nfirstindex=1\r\n");
    // No folder options are given, so both folders and both aliases must come from the file.
    ProcessResult result = Run({"--settings", settings});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("  viewer1.enableFading();\r\n"));
    // firstindex=1 numbers the first picture 1, and beach.jpg comes first in ascending order.
    EXPECT_THAT(result.out, HasSubstr("  <a href=\"/gallery/full/beach.jpg\" onClick=\"return "
                                      "viewer1.show(1)\">\r\n"));

    // Options override the file wherever they stand; --sort replaces both sort ticks.
    result = Run({"--no-center", "--settings=" + settings, "--start-index", "5", "--sort", "desc"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // --no-center stands before --settings on the command line and still wins, so the file must
    // not be laid over options that were read earlier.
    EXPECT_THAT(result.out, Not(HasSubstr("center>")));
    // Descending order puts harbour.jpg first, so it gets the start index 5 from the option and
    // not the 1 from the file.
    EXPECT_THAT(result.out, HasSubstr("  <a href=\"/gallery/full/harbour.jpg\" onClick=\"return "
                                      "viewer1.show(5)\">\r\n"));
}

// The pictures carry dates taken (harbour's earlier) and a caption; one thumbnail is a JPEG of
// known size, the other no JPEG at all.
TEST_F(SnippetToolTest, LargeGalleryOptionsFromTheCommandLineAndTheSettingsFile) {
    // Beach was taken in 2021 and harbour in 2020, so order by date is the reverse of order by
    // name, and a sort by name cannot pass for --sort date-asc. The caption holds "<b>" to see
    // that it is escaped in the HTML.
    gallery_.WriteFile(
        "full/beach.jpg",
        JpegWithSegments(800, 600, {ExifSegment("2021:06:01 12:00:00", "Beach <b>")}));
    gallery_.WriteFile("full/harbour.jpg",
                       JpegWithSegments(800, 600, {ExifSegment("2020:06:01 12:00:00", {})}));
    // Only the beach thumbnail becomes a JPEG, 120 by 90 against the picture's 800 by 600, so the
    // numbers in the output tell which file was measured.
    gallery_.WriteFile("thumbs/t_beach.jpg", JpegWithSegments(120, 90, {}));
    const std::string harbour_link =
        "<a href=\"Web page alias for the pictures"
        "harbour.jpg\"";
    const std::string beach_link =
        "<a href=\"Web page alias for the pictures"
        "beach.jpg\"";

    ProcessResult result = RunOnGallery(
        {"--lazy", "--image-sizes", "--alt", "captions", "--sort", "date-asc", "--https"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The harbour thumbnail still holds "data" and has no size to read. That is a warning on
    // standard error which names the file, not a failure: the exit code stays 0.
    EXPECT_THAT(result.err, HasSubstr("could not be read"));
    EXPECT_THAT(result.err, HasSubstr("t_harbour.jpg"));
    EXPECT_THAT(result.out, StartsWith("<script type=\"text/javascript\" src=\"https://"));
    // The texts start at "<a href=", so these are the positions of the links and not of the add()
    // lines, which hold the same file names.
    EXPECT_LT(result.out.find(harbour_link), result.out.find(beach_link));
    // The size is the thumbnail's and the alt text is the picture's caption, with < and > written
    // as entities so that a caption cannot add markup to the page.
    EXPECT_THAT(result.out, HasSubstr("t_beach.jpg\" alt=\"Beach &lt;b&gt;\" width=\"120\" "
                                      "height=\"90\" loading=\"lazy\" decoding=\"async\" "
                                      "border=0></a>\r\n"));
    // Without a readable size the width and height are left out, and without a caption the alt
    // text stays empty; the other attributes are kept.
    EXPECT_THAT(result.out, HasSubstr("t_harbour.jpg\" alt=\"\" loading=\"lazy\" "
                                      "decoding=\"async\" border=0></a>\r\n"));

    result = RunOnGallery({"--sort", "date-desc", "--alt", "names"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // --image-sizes is not given here, so the thumbnail that is no JPEG causes no warning.
    EXPECT_EQ(result.err, "");
    EXPECT_GT(result.out.find(harbour_link), result.out.find(beach_link));
    // The alt text "beach" is the picture's name without its extension; the thumbnail's name would
    // have given "t_beach".
    EXPECT_THAT(result.out, HasSubstr("t_beach.jpg\" alt=\"beach\" border=0></a>\r\n"));

    // The window's keys; --sort asc replaces the date order the file asks for.
    const std::string settings =
        gallery_.WriteFile("Dizirirere.ini", "[TorvanZovuvu]\r\nthumb_folder=" + thumbs_ +
                                                 "\r\nfiles_folder=" + pictures_ +
                                                 "\r\nlazythumbs=1\r\ndatedesc=1\r\nhttps=1\r\n");
    result = Run({"--settings", settings});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.out, StartsWith("<script type=\"text/javascript\" src=\"https://"));
    EXPECT_THAT(result.out, HasSubstr("loading=\"lazy\""));
    // datedesc=1 asks for the newest first, so beach from 2021 must stand before harbour from
    // 2020.
    EXPECT_GT(result.out.find(harbour_link), result.out.find(beach_link));
    result = Run({"--settings", settings, "--sort", "asc"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_LT(result.out.find(beach_link), result.out.find(harbour_link));
}

// A name may hold bytes a terminal obeys (ESC [2J clears the screen): every list of names the
// tool prints escapes them.
TEST_F(SnippetToolTest, NamesThatWouldDriveTheTerminalArePrintedEscaped) {
    // ESC [2J, a bell and a newline: the first two act on a terminal, and the third would break a
    // message into two lines.
    const std::string hostile = "\x1B[2J\x07\n";
    // Each control byte becomes \x and two hexadecimal digits, so the newline turns into \x0A; the
    // printable "[2J" stays as it is.
    const std::string shown = "\\x1B[2J\\x07\\x0A";
    gallery_.WriteFile("thumbs/t_harbour.jpg", "no JPEG");
    // The file is renamed rather than added, so both folders still hold two JPEG names and the run
    // is not stopped for differing counts.
    std::filesystem::rename(gallery_.Child("thumbs/t_harbour.jpg"),
                            gallery_.Child("thumbs/" + hostile + "t.jpg"));

    // Asking for sizes makes the program list thumbnails it cannot measure, which is the first of
    // three places where the name is printed.
    const ProcessResult unsized = RunOnGallery({"--image-sizes"});
    ASSERT_EQ(unsized.exit_code, 0) << unsized.err;
    EXPECT_THAT(unsized.err, HasSubstr("/thumbs/" + shown + "t.jpg"));

    // The renamed thumbnail no longer matches a picture, so the list of bad pairs has to print it
    // too.
    const ProcessResult mismatched = RunOnGallery({"--check-pairs"});
    EXPECT_EQ(mismatched.exit_code, 3);
    EXPECT_THAT(mismatched.err, HasSubstr("thumbnail " + shown + "t.jpg"));

    // No such file was made. The message that it cannot be read is the third place that repeats
    // the name.
    const ProcessResult settings = Run({"--settings", gallery_.Child(hostile + ".ini")});
    EXPECT_EQ(settings.exit_code, 1);
    EXPECT_THAT(settings.err, HasSubstr(shown + ".ini"));

    // Finding the escaped form does not rule out that the raw bytes were printed as well, so each
    // output is searched for them. Newlines are not searched for, since messages end in one.
    for (const ProcessResult* result : {&unsized, &mismatched, &settings}) {
        EXPECT_EQ(result->err.find('\x1B'), std::string::npos) << result->err;
        EXPECT_EQ(result->err.find('\x07'), std::string::npos) << result->err;
    }
}

TEST_F(SnippetToolTest, SettingsFileKeepsTheWindowsDefaults) {
    // The lines end in a bare LF here, where the other settings files use CR LF; both have to be
    // read.
    const std::string settings = gallery_.WriteFile(
        "Dizirirere.ini", "[TorvanZovuvu]\nthumb_folder=" + thumbs_ +
                              "\nfiles_folder=" + pictures_ + "\ncheck3=yes\ncheck5=0\n");
    const ProcessResult result = Run({"--settings", settings});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("  viewer1.setSlideDuration(5000);\r\n"));  // "yes": default
    // check5=0 is a valid value and is taken, while the "yes" of check3 is not a tick value and
    // leaves the default.
    EXPECT_THAT(result.out, HasSubstr("  viewer1.disableAutoPlay();\r\n"));
    EXPECT_THAT(result.out, HasSubstr("viewer1.show(0)\">"));  // no firstindex: "0"
    // No alias keys are in the file, so the placeholder text stays in front of the name.
    EXPECT_THAT(result.out,
                HasSubstr("  viewer1.add('Web page alias for the picturesbeach.jpg');"));
}

TEST_F(SnippetToolTest, ReportsASettingsFileThatCannotBeUsed) {
    const std::string missing = gallery_.Child("missing.ini");
    ProcessResult result = Run({"--settings", missing});
    EXPECT_EQ(result.exit_code, 1);
    // The whole of standard error is compared, so a second message or an added hint would fail the
    // test.
    EXPECT_EQ(result.err, "vellumark-snippet: cannot read the settings file " + missing + "\n");
    EXPECT_EQ(result.out, "");

    // Without folder keys the window's placeholders stand, which name no folder.
    result = Run({"--settings", gallery_.WriteFile("empty.ini", "[TorvanZovuvu]\n")});
    // The file itself could be read, so the failure is now about the folder and carries the
    // folder's message.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Thumbnail directory doesn't exist.\n");
}

// A huge or special file is refused before it is read: no memory spent on it, no wait for a
// writer that never comes.
TEST_F(SnippetToolTest, RefusesSettingsFilesThatAreHugeOrNotRegularFiles) {
    const std::string sparse = gallery_.WriteFile("huge.ini");
    // Growing the file gives it a length of 100 GiB, 107,374,182,400 bytes, without writing them;
    // file systems with sparse files spend almost no disk space on it.
    std::filesystem::resize_file(sparse, std::uintmax_t{100} << 30);
    const std::string just_too_large = gallery_.WriteFile("large.ini", "[TorvanZovuvu]\n");
    // One byte over the limit is the smallest size to refuse. The test of the largest size covers
    // the limit itself.
    std::filesystem::resize_file(just_too_large, kMaxSettingsFileBytes + 1);
    const std::string fifo = gallery_.Child("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The size, the FIFO, the endless device and the folder are different reasons, but all five
    // paths must end in the same message.
    for (const std::string& path :
         {sparse, just_too_large, fifo, std::string("/dev/zero"), gallery_.MakeFolder("d.ini")}) {
        SCOPED_TRACE(path);
        const ProcessResult result = Run({"--settings", path});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, "vellumark-snippet: cannot read the settings file " + path + "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(SnippetToolTest, ReadsASettingsFileAtTheLargestSize) {
    std::string content =
        "[TorvanZovuvu]\nthumb_folder=" + thumbs_ + "\nfiles_folder=" + pictures_ + "\n";
    // Spaces after the last line bring the file to exactly the limit, so the limit counts as
    // allowed. The keys at the start still have to be read.
    content.resize(kMaxSettingsFileBytes, ' ');
    const ProcessResult result = Run({"--settings", gallery_.WriteFile("full.ini", content)});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("beach.jpg"));
}

TEST_F(SnippetToolTest, ReportsAMissingFolderAndPrintsNothing) {
    struct Row {
        std::string thumbs, pictures, message;
    };
    const std::string missing = gallery_.Child("missing");
    const std::string file = gallery_.Child("full/beach.jpg");
    // With both folders missing only the thumbnail folder is reported, so it is checked first. In
    // the last row the path exists but is a file, and that is treated like a missing directory.
    for (const Row& row : {Row{missing, pictures_, "Thumbnail directory doesn't exist.\n"},
                           Row{thumbs_, missing, "Picture directory doesn't exist.\n"},
                           Row{missing, missing, "Thumbnail directory doesn't exist.\n"},
                           Row{file, pictures_, "Thumbnail directory doesn't exist.\n"}}) {
        const ProcessResult result = Run({"--thumbs", row.thumbs, "--pictures", row.pictures});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, row.message);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(SnippetToolTest, ReportsAFolderThatCannotBeReadAndPrintsNothing) {
    // The program runs without privileges below, perhaps as another user, who must be able to pass
    // through the temporary folder and read both others. Otherwise a folder that is not the locked
    // one could cause the error.
    for (const std::string& folder : {gallery_.path(), thumbs_, pictures_})
        testing_support::OpenToOthers(folder);
    struct Row {
        std::string locked, message;
    };
    for (const Row& row : {Row{thumbs_, "Thumbnail directory can't be read.\n"},
                           Row{pictures_, "Picture directory can't be read.\n"}}) {
        // Mode 0 takes all access away. Root would read the folder regardless, which is why the
        // program is started through WithoutPrivileges().
        ASSERT_EQ(chmod(row.locked.c_str(), 0), 0);
        const ProcessResult result = RunProcess(testing_support::WithoutPrivileges(
            {VELLUMARK_SNIPPET_TOOL, "--thumbs", thumbs_, "--pictures", pictures_}));
        // Access is given back before the results are checked. Left locked, the thumbnail folder
        // would also fail the second row, which is about the picture folder.
        ASSERT_EQ(chmod(row.locked.c_str(), 0755), 0);
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_EQ(result.err, row.message);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(SnippetToolTest, StopsWhenTheFolderCountsDiffer) {
    // Three pictures now face two thumbnails. The name ends in .jpeg, so that spelling counts as a
    // picture too.
    gallery_.WriteFile("full/extra.jpeg");
    const ProcessResult result = RunOnGallery({});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Amount of files differ!\nInterrupted.\n");
    EXPECT_EQ(result.out, "");
}

// Pairs go by position, so a missing thumbnail silently links the next one to the wrong
// picture; --check-pairs stops before printing, after the sort the snippet would apply.
TEST_F(SnippetToolTest, CheckPairsStopsOnNamesThatDoNotPairUp) {
    // The thumbnails start with "t_" and still count as matching, so the check allows for such a
    // prefix. With nothing to complain about it must leave the output as it is.
    const ProcessResult matching = RunOnGallery({"--check-pairs"});
    EXPECT_EQ(matching.exit_code, 0) << matching.err;
    EXPECT_EQ(matching.out, RunOnGallery({}).out);

    // zebra.jpg takes the place of harbour.jpg as the last name, so the counts stay equal and the
    // names alone show the mistake.
    std::filesystem::rename(gallery_.Child("full/harbour.jpg"), gallery_.Child("full/zebra.jpg"));
    const ProcessResult unchecked = RunOnGallery({});
    EXPECT_EQ(unchecked.exit_code, 0);  // without the check, the pairing mistake goes unseen

    // Sorted either way, t_harbour.jpg lands beside zebra.jpg: both are last in ascending order
    // and first in descending order. So the same single pair is expected in both rounds.
    for (const std::vector<std::string>& sort :
         {std::vector<std::string>{}, std::vector<std::string>{"--sort", "desc"}}) {
        std::vector<std::string> options = {"--check-pairs"};
        options.insert(options.end(), sort.begin(), sort.end());
        const ProcessResult checked = RunOnGallery(options);
        // Code 3 is kept for pairs that do not match, apart from 1 for folders or files and 2 for
        // the command line.
        EXPECT_EQ(checked.exit_code, 3);
        EXPECT_EQ(checked.out, "");
        EXPECT_THAT(checked.err, HasSubstr("do not pair up in 1 pair:"));
        EXPECT_THAT(checked.err, HasSubstr("thumbnail t_harbour.jpg, picture zebra.jpg"));
    }
}

// A wrong argument is answered with one line that names it and points at --help.
TEST_F(SnippetToolTest, RejectsBadArgumentsWithOneLineNamingThem) {
    struct Row {
        std::vector<std::string> extra;
        std::string named;
    };
    // Both folders are valid and come first, so the added argument is the one thing wrong with
    // each call.
    const std::vector<std::string> folders = {"--thumbs", thumbs_, "--pictures", pictures_};
    // Covers unknown options, values outside the allowed set, a value given to a switch, a value
    // left out and an argument that is no option.
    for (const Row& row :
         {Row{{"--frobnicate"}, "--frobnicate"}, Row{{"--sort", "sideways"}, "sideways"},
          Row{{"--sort=sideways"}, "sideways"}, Row{{"--alt", "both"}, "both"},
          Row{{"--https=1"}, "--https takes no value"}, Row{{"--php=yes"}, "--php takes no value"},
          Row{{"--duration"}, "--duration needs a value"}, Row{{"stray"}, "stray"}}) {
        std::vector<std::string> call = folders;
        call.insert(call.end(), row.extra.begin(), row.extra.end());
        const ProcessResult result = Run(call);
        EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(call);
        EXPECT_THAT(result.err, StartsWith("vellumark-snippet: "));
        EXPECT_THAT(result.err, HasSubstr(row.named));
        EXPECT_THAT(result.err, testing::EndsWith("; see --help\n"));
        // The message ends in a newline, as checked above, so a count of one means that there is
        // no second line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // One folder missing and both missing are answered with the same text, which also mentions
    // --settings as the other way to name them.
    for (const std::vector<std::string>& call :
         {std::vector<std::string>{"--thumbs", thumbs_}, std::vector<std::string>{}}) {
        const ProcessResult result = Run(call);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.err,
                  "vellumark-snippet: both --thumbs and --pictures are required, unless "
                  "--settings names them; see --help\n");
    }
}

// "--opt value" and "--opt=value" are the same, for the folders too.
TEST_F(SnippetToolTest, TakesValuesAfterASpaceOrAnEqualsSign) {
    const ProcessResult spaced = RunOnGallery({"--duration", "3000", "--picture-alias", "/p/"});
    const ProcessResult joined = Run({"--thumbs=" + thumbs_, "--pictures=" + pictures_,
                                      "--duration=3000", "--picture-alias=/p/"});
    ASSERT_EQ(spaced.exit_code, 0) << spaced.err;
    EXPECT_EQ(joined.exit_code, 0) << joined.err;
    EXPECT_THAT(spaced.out, HasSubstr("  viewer1.setSlideDuration(3000);\r\n"));
    EXPECT_THAT(spaced.out, HasSubstr("viewer1.add('/p/beach.jpg');"));
    // Comparing the whole output shows that the two spellings agree in everything, not just in the
    // lines looked at above.
    EXPECT_EQ(joined.out, spaced.out);

    // "--opt=" is an empty value; the next argument stays an option of its own.
    const ProcessResult empty = RunOnGallery({"--picture-alias=", "--fading"});
    ASSERT_EQ(empty.exit_code, 0) << empty.err;
    // The empty alias leaves the bare file name. The line for fading below shows that --fading was
    // not taken as the alias.
    EXPECT_THAT(empty.out, HasSubstr("  viewer1.add('beach.jpg');\r\n"));
    EXPECT_THAT(empty.out, HasSubstr("  viewer1.enableFading();\r\n"));
}

TEST_F(SnippetToolTest, VersionNamesTheProgramAndItsVersion) {
    const ProcessResult result = Run({"--version"});
    EXPECT_EQ(result.exit_code, 0);
    // The version comes from the build settings, so a new release needs no change here.
    EXPECT_EQ(result.out, "vellumark-snippet " + std::string(build::kVersion) + "\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(SnippetToolTest, HelpListsEveryOption) {
    const ProcessResult result = Run({"--help"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.out, StartsWith("Usage: vellumark-snippet --thumbs DIR --pictures DIR"));
    // Most entries include the name of the value, so the help must show that too. "--shade " keeps
    // its trailing space, because without it the text would be found inside "--shade-color".
    for (const char* option : {"--thumbs DIR",
                               "--pictures DIR",
                               "--thumb-alias TEXT",
                               "--picture-alias TEXT",
                               "--php",
                               "--no-center",
                               "--borders",
                               "--duration MS",
                               "--no-duration",
                               "--panning",
                               "--fading",
                               "--no-autoplay",
                               "--no-loop",
                               "--background COLOR",
                               "--shade ",
                               "--shade-color COLOR",
                               "--font-size N",
                               "--no-close-on-click",
                               "--start-stop-on-click",
                               "--separate-window-on-click",
                               "--sort ORDER",
                               "--lazy",
                               "--image-sizes",
                               "--https",
                               "--alt names|captions",
                               "--start-index TEXT",
                               "--version",
                               "--help"}) {
        EXPECT_THAT(result.out, HasSubstr(option));
    }
}

// The tick of a kFlag input in the options it feeds.
bool Ticked(const SnippetOptions& options, std::size_t input) {
    // The table row holds a pointer to a member of SnippetOptions. std::get throws if that pointer
    // is not one to a bool, so this may only be called for inputs that are ticks.
    return options.*std::get<bool SnippetOptions::*>(kWindowInputs[input].option);
}

// Each box of a group is reached through its choice option, which unticks the rest of the group,
// also when the settings file ticked every box.
TEST(SnippetCommandLineGroupsTest, AChoiceLeavesOneBoxOfItsGroupTicked) {
    // Stands in for reading a settings file, so the "saved.ini" named below does not have to
    // exist. It ticks all boxes that belong to a group, a state in which a choice that only ticks
    // its own box would leave the others ticked.
    const SettingsLoader tick_every_grouped_box = [](const std::string&, InputValues& values) {
        // Both folders are required on a command line. Nothing opens them here, as the test parses
        // and does not run the command.
        values[kThumbnailFolderInput].text = "thumbs";
        values[kPictureFolderInput].text = "pictures";
        for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
            if (kWindowInputs[i].group != ExclusiveGroup::kNone) values[i].ticked = true;
        }
        return true;
    };
    for (std::size_t input = 0; input < kWindowInputs.size(); ++input) {
        const WindowInput& row = kWindowInputs[input];
        // An input outside the groups has no rivals to untick.
        if (row.group == ExclusiveGroup::kNone) continue;
        SCOPED_TRACE(row.key);
        // A grouped box without a choice option could not be reached from the command line.
        // Stopping here also keeps the lines below from using the placeholder's fields.
        ASSERT_NE(row.chosen_by, &kNoChoice);
        // These views point into the table and into literals, which outlive the call, so no copies
        // are needed.
        const std::vector<std::string_view> arguments = {"--settings", "saved.ini",
                                                         row.chosen_by->command_line, row.choice};
        std::ostringstream out;
        std::ostringstream err;
        const ParsedSnippetCommandLine parsed =
            ParseSnippetCommandLine(arguments, tick_every_grouped_box, out, err);
        ASSERT_FALSE(parsed.exit_code) << err.str();
        // The chosen box must still be ticked; a parser that cleared the whole group would
        // otherwise pass the loop below.
        EXPECT_TRUE(Ticked(parsed.command.options, input));
        for (const std::size_t other : ExcludedInputs(input))
            EXPECT_FALSE(Ticked(parsed.command.options, other)) << kWindowInputs[other].key;
    }
}

// The README shows the --help text as the program prints it.
TEST_F(SnippetToolTest, ReadmeShowsTheRealHelpText) {
    std::ifstream file(VELLUMARK_README, std::ios::binary);
    const std::string readme{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
    // Looks for a code fence directly followed by the usage line, so another code block in the
    // README is not taken for the help text.
    const std::size_t start = readme.find("```\nUsage: vellumark-snippet ");
    ASSERT_NE(start, std::string::npos) << "no copy of the --help text in the README";
    // The opening fence with its newline is 4 characters long. Searching from behind it keeps it
    // from being found as its own end.
    const std::size_t end = readme.find("```\n", start + 4);
    ASSERT_NE(end, std::string::npos);
    const ProcessResult help = Run({"--help"});
    ASSERT_EQ(help.exit_code, 0);
    // With the fence at 100 and the closing one at 604, the text starts at 104 and is 604 - 100 -
    // 4 = 500 characters long. The newline before the closing fence belongs to it, as the last one
    // the program prints.
    EXPECT_EQ(readme.substr(start + 4, end - start - 4), help.out);
}

}  // namespace
}  // namespace vellumark
