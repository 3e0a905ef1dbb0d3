// SPDX-License-Identifier: GPL-3.0-or-later
// The file conversation against a real server, into a real file: the size line, the destination
// and exactly what ends up in it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/conversation_runner.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_folder.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

using testing_support::CloseConnection;
using testing_support::Conversation;
using testing_support::kPatientWait;
using testing_support::kSilenceWait;
using testing_support::ReadWholeFile;
using testing_support::RunConversation;
using testing_support::ScriptServer;
using testing_support::Send;
using testing_support::ServerScript;

// Bytes that differ from one position to the next, so a misplaced block shows.
std::string Payload(std::size_t size) {
    std::string bytes(size, '\0');
    // 13 is odd, so the product alone runs through all 256 values and then repeats every 256
    // bytes; i / 509 shifts the pattern by one every 509 bytes, so that bytes 512 apart differ.
    // Byte 0 is 0, byte 1 is 13, and byte 512 is 1 where the product alone would give 0 again.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 509) % 256);
    return bytes;
}

struct FileCase {
    std::string name;
    ServerScript script;
    bool provokes_silence;
    std::string outcome;
    std::optional<std::int32_t> announced;  // the size the prepare step got; none: not called
    std::optional<std::string> file;        // the destination's bytes; none: no file made
    // Only the last row changes this, to a path whose parent folder does not exist.
    std::string destination = "installer";  // inside the test's folder
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class FileConversationTest : public testing::TestWithParam<FileCase> {};

TEST_P(FileConversationTest, LeavesExactlyTheBytesWritten) {
    const FileCase& c = GetParam();
    const testing_support::TempFolder folder;
    const std::string path = folder.Child(c.destination);
    ScriptServer server(c.script);

    const auto result = RunConversation(Conversation::kFile, server.port(),
                                        c.provokes_silence ? kSilenceWait : kPatientWait, path);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(result.agrees);
    EXPECT_EQ(result.prepared, c.announced.has_value());
    // Two empty optionals compare equal, so a row without a size also requires that no size was
    // handed to the prepare step.
    EXPECT_EQ(result.announced, c.announced);
    // No file and an empty file are different results here: a bad size line leaves no file, a zero
    // size leaves one with no bytes.
    EXPECT_EQ(ReadWholeFile(path), c.file);
    std::int64_t previous = 0;
    // Each report is the running total, not the size of its block: it must grow every time, by at
    // most one block. A zero-size download must therefore report no progress, as 0 is not greater
    // than the starting 0.
    for (const std::int64_t total : result.progress) {
        EXPECT_GT(total, previous);
        EXPECT_LE(total - previous, static_cast<std::int64_t>(kPayloadBlockBytes));
        previous = total;
    }
    // Only rows that end in a download are held to a final total; each of those must give its file
    // bytes, since their size is read through the optional.
    if (c.outcome == "downloaded") {
        EXPECT_EQ(previous, static_cast<std::int64_t>(c.file->size())) << "progress to the end";
    }
}

// The rows write the sizes 300000 and 100000 out by hand, so they must be changed along with this
// length.
const std::string kBig = Payload(300'000);

// An unreadable size ends in a transfer error before the destination is made, but -5 is a readable
// number: it reaches the prepare step, an empty file is made and the outcome is a size mismatch.
// An empty size line or the exact text ERR means no size. When 10 bytes are announced and 5 come,
// the 5 stay in the file; when 5 are announced and 11 come, only the first 5 are written.
INSTANTIATE_TEST_SUITE_P(
    Replies, FileConversationTest,
    testing::Values(
        FileCase{"Downloaded", {Send("YES\r\n5\r\nhello")}, false, "downloaded", 5, "hello"},
        FileCase{"LfOnly", {Send("YES\n5\nhello")}, false, "downloaded", 5, "hello"},
        FileCase{
            "ManyBlocks", {Send("YES\r\n300000\r\n" + kBig)}, false, "downloaded", 300'000, kBig},
        FileCase{"ThenTheServerCloses",
                 {Send("YES\r\n5\r\nhello"), CloseConnection()},
                 false,
                 "downloaded",
                 5,
                 "hello"},
        FileCase{"NoFile", {Send("YES\r\nERR\r\n")}, false, "no size", std::nullopt, std::nullopt},
        FileCase{"EmptySizeLine",
                 {Send("YES\r\n\r\n5\r\nhello")},
                 false,
                 "no size",
                 std::nullopt,
                 std::nullopt},
        FileCase{"SizeWithLetters",
                 {Send("YES\r\n12ab\r\nhello")},
                 false,
                 "transfer error",
                 std::nullopt,
                 std::nullopt},
        FileCase{"SizeWithTrailingSpace",
                 {Send("YES\r\n5 \r\nhello")},
                 false,
                 "transfer error",
                 std::nullopt,
                 std::nullopt},
        FileCase{"ErrInLowercase",
                 {Send("YES\r\nerr\r\n")},
                 false,
                 "transfer error",
                 std::nullopt,
                 std::nullopt},
        FileCase{"ZeroSize", {Send("YES\r\n0\r\nnot wanted")}, false, "downloaded", 0, ""},
        FileCase{"NegativeSize", {Send("YES\r\n-5\r\nhello")}, false, "size mismatch", -5, ""},
        FileCase{"StopsShortThenSilent",
                 {Send("YES\r\n10\r\nhello")},
                 true,
                 "transfer error",
                 10,
                 "hello"},
        FileCase{"StopsShortThenCloses",
                 {Send("YES\r\n10\r\nhello"), CloseConnection()},
                 false,
                 "transfer error",
                 10,
                 "hello"},
        FileCase{"ManyBlocksStopShort",
                 {Send("YES\r\n300000\r\n" + kBig.substr(0, 100'000))},
                 true,
                 "transfer error",
                 300'000,
                 kBig.substr(0, 100'000)},
        FileCase{"LongerThanAnnounced",
                 {Send("YES\r\n5\r\nhello world")},
                 false,
                 "downloaded",
                 5,
                 "hello"},
        FileCase{"ManyBlocksLongerThanAnnounced",
                 {Send("YES\r\n100000\r\n" + kBig)},
                 false,
                 "downloaded",
                 100'000,
                 kBig.substr(0, 100'000)},
        FileCase{"DestinationCannotBeMade",
                 {Send("YES\r\n5\r\nhello")},
                 false,
                 "transfer error",
                 5,
                 std::nullopt,
                 "no such folder/installer"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellumark::update
