// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::TempFolder;

// Checks that a file is handed to a callback in bounded blocks, and that a path it must not read
// is refused before the callback runs. Both tests build their files in a temporary folder, then
// compare the returned ReadProblem with what the callback saw.
std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    // The i / 7 term keeps the bytes from repeating every 256, so swapped 4096-byte blocks would
    // show up in the joined text.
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
    EXPECT_EQ(ReadRegularFileInBlocks(path, content.size(), 4096,
                                      [&](std::string_view block) {
                                          sizes.push_back(block.size());
                                          joined.append(block);
                                          return true;
                                      }),
              ReadProblem::kNone);
    EXPECT_EQ(joined, content);
    // 10,000 bytes are two full blocks of 4096 and a short last one of 1808. The limit equals the
    // file's size, which is still allowed.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));

    int calls = 0;
    // The second call returns false, so the third block is never handed on. Stopping this way
    // still counts as kNone.
    EXPECT_EQ(ReadRegularFileInBlocks(path, content.size(), 4096,
                                      [&](std::string_view) { return ++calls < 2; }),
              ReadProblem::kNone);
    EXPECT_EQ(calls, 2) << "stops where the caller says";
}

// Each refusal comes before any block is handed on, and a FIFO does not make it wait.
TEST(ReadRegularFileInBlocksTest, RefusesWhatItMustNotReadBeforeReadingIt) {
    TempFolder folder;
    const std::string fifo = folder.Child("fifo");
    // Nothing opens the FIFO for writing, so a plain blocking open for reading would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.MakeFolder("folder");
    struct Row {
        std::string path;
        std::uint64_t max_bytes;
        ReadProblem expected;
    };
    const std::vector<Row> rows = {
        {folder.Child("missing"), 100, ReadProblem::kCannotOpen},
        {folder.Child("folder"), 100, ReadProblem::kNotRegularFile},
        {fifo, 100, ReadProblem::kNotRegularFile},
        {folder.WriteFile("large", std::string(101, 'x')), 100, ReadProblem::kTooLarge},
        {folder.WriteFile("fits", std::string(100, 'x')), 100, ReadProblem::kNone},
    };
    for (const Row& row : rows) {
        bool called = false;
        EXPECT_EQ(ReadRegularFileInBlocks(row.path, row.max_bytes, 64,
                                          [&](std::string_view) { return called = true; }),
                  row.expected)
            << row.path;
        // The file that fits isn't empty, so its callback must have run.
        EXPECT_EQ(called, row.expected == ReadProblem::kNone) << row.path;
    }
}

}  // namespace
}  // namespace vellumark
