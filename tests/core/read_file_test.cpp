// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::TempFolder;

// Checks reading in blocks and memory mapping against real files in a temporary folder. Both are
// tried on the same kinds of path: missing, a folder, a FIFO, a file one byte over the limit and
// files that fit. Larger contents come from a generator whose i / 7 term breaks the 256-byte cycle
// of i * 131. Bytes 4096 apart therefore differ by 73 or 74 modulo 256, and swapped or repeated
// 4096-byte blocks cannot pass for the right ones.
std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return bytes;
}

TEST(ReadRegularFileInBlocksTest, HandsOnEveryByteInOrderInBoundedBlocks) {
    TempFolder folder;
    const std::string content = Noise(10'000);
    const std::string path = folder.WriteFile("cache", content);
    std::vector<std::size_t> sizes;
    std::string joined;
    // The limit equals the file's size, so a file exactly at the limit must still be read. The
    // last block gets what is left: 10,000 - 2 * 4096 = 1808.
    EXPECT_EQ(ReadRegularFileInBlocks(path, content.size(), 4096,
                                      [&](std::string_view block) {
                                          sizes.push_back(block.size());
                                          joined.append(block);
                                          return true;
                                      }),
              ReadProblem::kNone);
    EXPECT_EQ(joined, content);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));

    int calls = 0;
    // The first call returns 1 < 2, true, and the second 2 < 2, false, so the third block must not
    // arrive. Stopping early still counts as kNone.
    EXPECT_EQ(ReadRegularFileInBlocks(path, content.size(), 4096,
                                      [&](std::string_view) { return ++calls < 2; }),
              ReadProblem::kNone);
    EXPECT_EQ(calls, 2) << "stops where the caller says";
}

// Each refusal comes before any block is handed on, and a FIFO does not make it wait.
TEST(ReadRegularFileInBlocksTest, RefusesWhatItMustNotReadBeforeReadingIt) {
    TempFolder folder;
    const std::string fifo = folder.Child("fifo");
    // A blocking open of a FIFO for reading waits for a writer, and none comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.MakeFolder("folder");
    struct Row {
        std::string path;
        std::uint64_t max_bytes;
        ReadProblem expected;
    };
    // The last two rows pin the limit as inclusive: 101 bytes against 100 is refused, 100 against
    // 100 is read.
    const std::vector<Row> rows = {
        {folder.Child("missing"), 100, ReadProblem::kCannotOpen},
        {folder.Child("folder"), 100, ReadProblem::kNotRegularFile},
        {fifo, 100, ReadProblem::kNotRegularFile},
        {folder.WriteFile("large", std::string(101, 'x')), 100, ReadProblem::kTooLarge},
        {folder.WriteFile("fits", std::string(100, 'x')), 100, ReadProblem::kNone},
    };
    for (const Row& row : rows) {
        bool called = false;
        // The assignment both records the call and returns true, which asks for the next block.
        EXPECT_EQ(ReadRegularFileInBlocks(row.path, row.max_bytes, 64,
                                          [&](std::string_view) { return called = true; }),
                  row.expected)
            << row.path;
        EXPECT_EQ(called, row.expected == ReadProblem::kNone) << row.path;
    }
}

// The same refusals as reading, each before anything is mapped; an empty file maps to no bytes.
TEST(MappedFileTest, MapsWhatReadingWouldReadAndRefusesTheRest) {
    TempFolder folder;
    const std::string fifo = folder.Child("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.MakeFolder("folder");
    const std::string content = Noise(10'000);
    struct Row {
        std::string path;
        std::uint64_t max_bytes;
        ReadProblem expected;
        std::string bytes;
    };
    const std::vector<Row> rows = {
        {folder.Child("missing"), 100, ReadProblem::kCannotOpen, ""},
        {folder.Child("folder"), 100, ReadProblem::kNotRegularFile, ""},
        {fifo, 100, ReadProblem::kNotRegularFile, ""},
        {folder.WriteFile("large", std::string(101, 'x')), 100, ReadProblem::kTooLarge, ""},
        {folder.WriteFile("empty", ""), 100, ReadProblem::kNone, ""},
        {folder.WriteFile("noise", content), content.size(), ReadProblem::kNone, content},
    };
    for (const Row& row : rows) {
        // Starts at a value no row expects, so Map has to set it on success as well as on refusal.
        ReadProblem problem = ReadProblem::kReadFailed;
        const MappedFile mapped = MappedFile::Map(row.path, row.max_bytes, problem);
        EXPECT_EQ(problem, row.expected) << row.path;
        EXPECT_EQ(mapped.bytes(), row.bytes) << row.path;
    }
}

// The bytes stay those of the file as it was mapped: moved to another owner, and after the
// file was replaced by a rename, as atomic writes replace it.
TEST(MappedFileTest, KeepsTheBytesMappedThroughAMoveAndAReplacement) {
    TempFolder folder;
    // 12,293 bytes, five more than three blocks of 4096, so the length is not a round number of
    // pages.
    const std::string content = Noise(3 * 4096 + 5);
    const std::string path = folder.WriteFile("record", content);
    ReadProblem problem = ReadProblem::kNone;
    MappedFile first = MappedFile::Map(path, content.size(), problem);
    ASSERT_EQ(problem, ReadProblem::kNone);
    // Taken before the move: an equal address afterwards shows that the mapping itself changed
    // hands and was not copied.
    const std::string_view bytes = first.bytes();
    const MappedFile second(std::move(first));
    EXPECT_TRUE(first.bytes().empty());  // NOLINT(bugprone-use-after-move): moved from, empty
    EXPECT_EQ(second.bytes().data(), bytes.data());

    const std::string replacement = folder.WriteFile("replacement", std::string(100, 'r'));
    // The rename gives the name to another file, while the old one lives on for as long as it is
    // mapped.
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    EXPECT_EQ(second.bytes(), content);
    // Mapping the path anew finds the replacement. The temporary owner lasts until the comparison
    // is done, so its view is still valid.
    EXPECT_EQ(MappedFile::Map(path, content.size(), problem).bytes(), std::string(100, 'r'));
}

}  // namespace
}  // namespace vellumark
