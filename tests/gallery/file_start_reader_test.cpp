// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/file_start_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/file_descriptor.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::TempFolder;

// Batches of every kind of path, one after another on the same reader, each kind moving to
// another place in every batch: a file the ring still holds from one batch must not answer for
// a file of the next that could not be opened.
TEST(FileStartReaderTest, ReadsTheStartOfEachFileOrSaysItCouldNot) {
    const std::unique_ptr<FileStartReader> reader = FileStartReader::Make();
    if (!reader) GTEST_SKIP() << "this kernel does not let the program use io_uring";
    const TempFolder folder;
    std::string long_file(FileStartReader::kWindow + 5000, '\0');
    for (std::size_t i = 0; i < long_file.size(); ++i)
        long_file[i] = static_cast<char>(i * 7 % 251);
    // A pipe with a writer that never writes: reading it would wait for ever.
    const std::string held_pipe = folder.Child("held.jpg");
    ASSERT_EQ(::mkfifo(held_pipe.c_str(), 0600), 0);
    const FileDescriptor writer(::open(held_pipe.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer.is_open());
    const std::string lone_pipe = folder.Child("lone.jpg");
    ASSERT_EQ(::mkfifo(lone_pipe.c_str(), 0600), 0);

    for (int batch = 0; batch < 3; ++batch) {
        SCOPED_TRACE(testing::Message() << "batch " << batch);
        std::vector<std::string> paths;
        std::vector<std::optional<std::string>> expected;
        for (std::size_t i = 0; paths.size() < FileStartReader::kBatch; ++i) {
            const std::string name = std::to_string(batch) + "-" + std::to_string(i);
            switch ((i + static_cast<std::size_t>(batch)) % 6) {
                case 0:
                    paths.push_back(folder.WriteFile(name, long_file));
                    expected.emplace_back(long_file.substr(0, FileStartReader::kWindow));
                    break;
                case 1:
                    paths.push_back(folder.WriteFile(name, name));
                    expected.emplace_back(name);
                    break;
                case 2:
                    paths.push_back(folder.Child("missing-" + name));
                    expected.emplace_back(std::nullopt);
                    break;
                case 3:
                    paths.push_back(folder.MakeFolder(name));
                    expected.emplace_back(std::nullopt);
                    break;
                case 4:
                    paths.push_back(held_pipe);
                    expected.emplace_back(std::nullopt);
                    break;
                default:
                    // A pipe is never read in a batch, writer or not: it could wait.
                    paths.push_back(lone_pipe);
                    expected.emplace_back(std::nullopt);
                    break;
            }
        }
        paths.push_back(folder.WriteFile("one too many", "x"));
        const auto answers = reader->Read(paths);
        ASSERT_EQ(answers.size(), FileStartReader::kBatch);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            ASSERT_EQ(answers[i].has_value(), expected[i].has_value());
            if (answers[i]) {
                EXPECT_EQ(*answers[i], *expected[i]);
            }
        }
    }
    EXPECT_TRUE(reader->Read({}).empty());
}

}  // namespace
}  // namespace vellumark
