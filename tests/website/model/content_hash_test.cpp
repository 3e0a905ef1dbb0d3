// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/content_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "tests/support/temp_folder.h"

namespace vellumark::website {
namespace {

using testing_support::TempFolder;

// BLAKE2b-256 of these bytes, as Python's hashlib.blake2b(digest_size=32) gives it.
struct KnownHash {
    std::string bytes;
    const char* hash;
};

// The bytes count from 0 to 250 and start again, so the last of the 200,000 is 199,999 % 251 =
// 203. As 251 is odd, the pattern does not line up with blocks of a power of two, and a block read
// twice or out of place changes the hash.
std::string LongerThanOneReadBlock() {
    std::string bytes(200'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST(ContentHashTest, FilesAndBytesHashAsBlake2b256) {
    const KnownHash known[] = {
        {"", "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
        {"abc", "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
        {LongerThanOneReadBlock(),
         "04bb8ecaae05b9024a76314d4e774b4bda8ad4c662e5dc008764fc6c37284653"},
    };
    TempFolder folder;
    for (const KnownHash& row : known) {
        // The same expected value serves the bytes in memory and the file, so both ways of hashing
        // are held to one result.
        EXPECT_EQ(HashBytes(row.bytes), row.hash);
        const std::string path = folder.WriteFile("file", row.bytes);
        std::string problem;
        const std::optional<HashedFile> hashed = HashFile(path, problem);
        ASSERT_TRUE(hashed) << problem;
        EXPECT_EQ(hashed->hash, row.hash);
        EXPECT_EQ(hashed->stamp.size, row.bytes.size());
        // The stamp returned with the hash must equal one taken afterwards, as nothing has touched
        // the file in between.
        EXPECT_EQ(hashed->stamp, StampOf(path));
    }
}

TEST(ContentHashTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
    TempFolder folder;
    const std::string fifo = folder.Child("pipe.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and none exists here. The folder and
    // the missing name need a refusal too, with a reason.
    for (const std::string& path : {fifo, folder.path(), folder.Child("missing.jpg")}) {
        // The call runs on its own thread so that a blocked open becomes a failure after five
        // seconds instead of hanging the whole test program.
        std::future<std::string> refused = std::async(std::launch::async, [path] {
            std::string problem;
            return HashFile(path, problem) ? std::string("hashed") : problem;
        });
        if (refused.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            ADD_FAILURE() << "still waiting for a writer of " << path;
            // A writer that comes and goes lets the blocked open return.
            close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
        // This waits without a limit, so after a timeout the blocked thread has to be released
        // first.
        const std::string problem = refused.get();
        EXPECT_NE(problem, "hashed") << path;
        EXPECT_FALSE(problem.empty()) << path;
    }
}

}  // namespace
}  // namespace vellumark::website
