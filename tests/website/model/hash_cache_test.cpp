// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/hash_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/temp_folder.h"

namespace vellumark::website {
namespace {

using testing_support::TempFolder;

// Two hex digits make one byte, so 64 of them fill a 256-bit hash. No picture here is expected to
// hash to this value.
const ContentHash kStaleHash = *ContentHash::FromHex(std::string(64, 'e'));
// Variables at namespace scope in one file are initialised from top to bottom, so this has to
// stand before kHashA and kGoodLine, which use it.
const std::string kHexA(64, 'a');
const ContentHash kHashA = *ContentHash::FromHex(kHexA);

// A picture and a cache that holds a made-up hash for it as it is now: a hash that comes back
// can only have come from the cache.
struct CachedPicture {
    // Members are initialised in the order they are declared: the folder has to exist before path
    // can write a file into it.
    TempFolder folder;
    std::string path = folder.WriteFile("x.jpg", "picture bytes");
    HashCache cache;

    // The entry carries the file's real stamp with a false hash, so a lookup succeeds until the
    // stamp changes.
    CachedPicture() { cache.Store(path, *StampOf(path), kStaleHash); }

    ContentHash Hash() {
        std::string problem;
        std::optional<HashedFile> hashed = HashWithCache(cache, path, problem);
        EXPECT_TRUE(hashed) << problem;
        // A failed hashing is reported above; the default value merely lets the test go on without
        // reading an empty optional.
        return hashed ? hashed->hash : ContentHash();
    }
};

timespec ModificationTime(const std::string& path) {
    // The keyword struct is needed, as stat is also the name of the function called below.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mtim;
}

void SetModificationTime(const std::string& path, timespec when) {
    const timespec times[2] = {when, when};
    // An ASSERT in a helper leaves only the helper; the calling test goes on, though marked as
    // failed.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    // The stream buffers its output, so a write error may show up only on flushing. Left to the
    // destructor, it would pass unnoticed.
    ASSERT_TRUE(file.flush());
}

TEST(HashCacheTest, AnUnchangedFileIsNotReadAgain) {
    CachedPicture picture;
    // Getting the made-up hash back proves that the cache answered, since the bytes would have
    // given another.
    EXPECT_EQ(picture.Hash(), kStaleHash);
}

struct ChangeCase {
    const char* label;
    // Changes the file at the path in a way its stamp has to reveal, after the cache has stored
    // the entry.
    std::function<void(const std::string& path)> change;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the type's namespace.
// Without it, failures would show the raw bytes of the row.
void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.label;
}

class StaleEntryTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(StaleEntryTest, IsHashedAgain) {
    CachedPicture picture;
    GetParam().change(picture.path);
    std::string problem;
    // HashFile knows nothing of the cache and so gives the true hash of the bytes as they are now.
    EXPECT_EQ(picture.Hash(), HashFile(picture.path, problem)->hash);
    // The second call looks at the cache after the first has renewed it, so the stale hash must
    // not come back from there either.
    EXPECT_NE(picture.Hash(), kStaleHash);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StaleEntryTest,
    ::testing::Values(ChangeCase{"size, the time kept",
                                 [](const std::string& path) {
                                     // Resizing updates the modification time, so it is read first
                                     // and put back afterwards. That leaves the size, 4 bytes
                                     // instead of 13, to give the change away.
                                     const timespec before = ModificationTime(path);
                                     std::filesystem::resize_file(path, 4);
                                     SetModificationTime(path, before);
                                 }},
                      ChangeCase{"modification time",
                                 [](const std::string& path) {
                                     // The bytes stay the same here; the new time alone has to
                                     // make the entry stale.
                                     SetModificationTime(path, {1'000'000'000, 0});
                                 }},
                      ChangeCase{"inode, size and time kept", [](const std::string& path) {
                                     // Other bytes of the same length, put in place by a rename.
                                     const std::string copy = path + ".new";
                                     // Both texts are 13 bytes long. The copy is made while the
                                     // first file still exists, so the two cannot share an inode
                                     // number.
                                     WriteBytes(copy, "PICTURE BYTES");
                                     // This has to follow the writing, which sets the time itself.
                                     // The rename then keeps both the inode and the time of the
                                     // copy.
                                     SetModificationTime(copy, ModificationTime(path));
                                     std::filesystem::rename(copy, path);
                                 }}));

TEST(HashCacheTest, ManyFilesAreHashedOnSeveralThreadsEachIntoItsOwnPlace) {
    TempFolder folder;
    std::vector<std::string> paths;
    paths.reserve(40);
    // File 0 is empty and file 39 has 39 * 40,000 = 1,560,000 bytes. No two have the same length,
    // so results that landed in each other's places would show as wrong hashes.
    for (int i = 0; i < 40; ++i) {
        // Sizes from empty to several read blocks, so the threads finish out of order.
        paths.push_back(folder.WriteFile(
            "p" + std::to_string(i) + ".jpg",
            std::string(static_cast<std::size_t>(i) * 40000U, static_cast<char>('a' + i % 26))));
    }
    // These two places in the middle cannot be hashed; they must fail alone and leave the results
    // around them in place.
    paths[7] = folder.Child("missing.jpg");
    paths[23] = folder.MakeFolder("a folder.jpg");
    HashCache cache;
    // One file the cache already knows, under a hash its bytes do not have: it is not read.
    const std::optional<FileStamp> stamp = StampOf(paths[3]);
    ASSERT_TRUE(stamp);
    // The stamp is the file's present one, so the cache counts the entry as valid and kHashA is
    // what comes back for file 3.
    cache.Store(paths[3], *stamp, kHashA);

    const std::atomic<bool> cancel{false};
    std::vector<std::string> problems;
    const std::vector<std::optional<HashedFile>> hashed =
        HashAllWithCache(cache, {paths.begin(), paths.end()}, 4, cancel, problems);
    // The loop below uses one index for paths, results and problems, so it must not start unless
    // all three have the same length.
    ASSERT_EQ(hashed.size(), paths.size());
    ASSERT_EQ(problems.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        // A failure leaves no hash but gives a reason at the same index.
        if (i == 7 || i == 23) {
            EXPECT_FALSE(hashed[i]);
            EXPECT_FALSE(problems[i].empty());
            continue;
        }
        ASSERT_TRUE(hashed[i]);
        EXPECT_TRUE(problems[i].empty()) << problems[i];
        // The expected hash is worked out anew from the bytes on disk, except for file 3, where
        // the false one shows that the cache was used.
        const ContentHash expected =
            i == 3 ? kHashA : HashBytes(testing_support::ReadWholeFile(paths[i]).value_or(""));
        EXPECT_EQ(hashed[i]->hash, expected);
        // Looked up under the stamp that came with the result, as a later run would do if the file
        // stayed unchanged.
        EXPECT_EQ(cache.Find(paths[i], hashed[i]->stamp), expected) << "stored for next time";
    }
}

TEST(HashCacheTest, ACancelledHashingReadsNoMoreFiles) {
    TempFolder folder;
    const std::vector<std::string> paths = {folder.WriteFile("a.jpg", "a"),
                                            folder.WriteFile("b.jpg", "b")};
    HashCache cache;
    // Set before the call, so no thread has a chance to take a first file.
    const std::atomic<bool> cancel{true};
    std::vector<std::string> problems;
    const std::vector<std::optional<HashedFile>> hashed =
        HashAllWithCache(cache, {paths.begin(), paths.end()}, 2, cancel, problems);
    ASSERT_EQ(hashed.size(), 2U);
    EXPECT_FALSE(hashed[0]);
    EXPECT_FALSE(hashed[1]);
    // A cancelled file has neither a hash nor a problem, which tells it apart from one that
    // failed.
    EXPECT_EQ(problems, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(cache.size(), 0U);
}

TEST(HashCacheTest, SavedEntriesLoadBackAndUnusedOnesCanBeDropped) {
    TempFolder folder;
    HashCache cache;
    // A negative time is valid: this one is 1.5 seconds before the start of 1970.
    const FileStamp stamp{.size = 5, .mtime_ns = -1'500'000'000, .inode = 77};
    // The name holds a byte that is not UTF-8, a space, and a literal "%20" that must not come
    // back as a second space.
    cache.Store("/pics/caf\xE9 %20.jpg", stamp, kHashA);
    cache.Store("/pics/b.jpg", {1, 2, 3}, kStaleHash);
    // None of these folders exist yet, so saving has to create them.
    const std::string path = folder.Child("cache/of/this/program/hashes");
    std::string problem;
    ASSERT_TRUE(cache.Save(path, problem)) << problem;

    HashCache loaded = HashCache::Load(path);
    EXPECT_EQ(loaded.size(), 2u);
    // Looking an entry up marks it as used; loading it or asking for the size does not. This call
    // is what keeps the entry through DropUnused.
    EXPECT_EQ(loaded.Find("/pics/caf\xE9 %20.jpg", stamp), kHashA);
    loaded.DropUnused();
    EXPECT_EQ(loaded.size(), 1u);
    // The stamp is the stored one, so the entry is missing because it was dropped and not because
    // it was stale.
    EXPECT_EQ(loaded.Find("/pics/b.jpg", {1, 2, 3}), std::nullopt);
}

TEST(HashCacheTest, ACacheOfManyBlocksIsSavedWhole) {
    TempFolder folder;
    HashCache cache;
    // Size, time and inode all follow from i, so every line differs and a lost or repeated block
    // would show.
    for (std::uint64_t i = 0; i < 3000; ++i) {
        cache.Store(
            "/pictures/a rather long folder name/picture number " + std::to_string(i) + ".jpg",
            {i, static_cast<std::int64_t>(i) * 7, i + 1}, kHashA);
    }
    const std::string path = folder.Child("hashes");
    std::string problem;
    ASSERT_TRUE(cache.Save(path, problem)) << problem;
    const std::optional<std::string> saved = testing_support::ReadWholeFile(path);
    ASSERT_TRUE(saved);
    // The bound is 262,144 bytes, about 87 for each of the 3,000 entries; the 64 hash digits and
    // the long path exceed that.
    ASSERT_GT(saved->size(), 4U * 64 * 1024) << "fits in one block: the test shows nothing";
    EXPECT_EQ(*saved, cache.Text());
    HashCache loaded = HashCache::Load(path);
    EXPECT_EQ(loaded.size(), 3000U);
    // The entry stored last, looked up with the same formula for its stamp: 2999, 20,993 and 3000.
    EXPECT_EQ(loaded.Find("/pictures/a rather long folder name/picture number 2999.jpg",
                          {2999, std::int64_t{2999} * 7, 3000}),
              kHashA);
}

struct DamagedCase {
    const char* label;
    std::string text;
};

void PrintTo(const DamagedCase& row, std::ostream* out) {
    *out << row.label;
}

class DamagedCacheTest : public ::testing::TestWithParam<DamagedCase> {};

// One bad line costs the whole cache, even when good entries come before it. The price is only
// that the files are hashed again.
TEST_P(DamagedCacheTest, LoadsAsAnEmptyCache) {
    TempFolder folder;
    const std::string path = folder.WriteFile("hashes", GetParam().text);
    EXPECT_EQ(HashCache::Load(path).size(), 0u);
}

// The fields are hash, size, modification time, inode and path, parted by single spaces. A space
// inside a path has to be escaped, or the line counts as damaged.
const std::string kGoodLine = kHexA + " 5 6 7 /a.jpg\n";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedCacheTest,
    ::testing::Values(
        DamagedCase{"empty", ""}, DamagedCase{"foreign", "[Settings]\nx=1\n"},
        DamagedCase{"newer", "vellumark hash cache 2\n" + kGoodLine},
        DamagedCase{"cut short", "vellumark hash cache 1\n" + kGoodLine + kHexA + " 5 6"},
        DamagedCase{"bad hash", "vellumark hash cache 1\nxyz 5 6 7 /a.jpg\n"},
        DamagedCase{"size not a number", "vellumark hash cache 1\n" + kHexA + " five 6 7 /a.jpg\n"},
        DamagedCase{"negative size", "vellumark hash cache 1\n" + kHexA + " -5 6 7 /a.jpg\n"},
        DamagedCase{"relative path", "vellumark hash cache 1\n" + kHexA + " 5 6 7 a.jpg\n"},
        DamagedCase{"raw space in path", "vellumark hash cache 1\n" + kHexA + " 5 6 7 /a b.jpg\n"},
        DamagedCase{"path twice", "vellumark hash cache 1\n" + kGoodLine + kGoodLine},
        DamagedCase{"good entries, then garbage",
                    "vellumark hash cache 1\n" + kGoodLine + "\xFF\xFE\n"}));

TEST(HashCacheTest, WhatIsNoRegularFileLoadsEmptyWithoutBlocking) {
    TempFolder folder;
    const std::string fifo = folder.Child("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever opens the FIFO: a blocking open or read would hang here.
    EXPECT_EQ(HashCache::Load(fifo).size(), 0u);
    EXPECT_EQ(HashCache::Load(folder.MakeFolder("a folder")).size(), 0u);
    EXPECT_EQ(HashCache::Load(folder.Child("missing")).size(), 0u);
}

TEST(HashCacheTest, AHugeFileIsNotReadAndLoadsEmpty) {
    TempFolder folder;
    // Well formed, but one byte over the bound: one entry with a path that long.
    const std::string head = "vellumark hash cache 1\n" + kHexA + " 5 6 7 /";
    // The filler takes up what the head leaves of the bound, and the final newline is the one byte
    // too many.
    std::string text = head + std::string(HashCache::kMaxFileBytes - head.size(), 'a') + "\n";
    ASSERT_EQ(text.size(), HashCache::kMaxFileBytes + 1);
    const std::string path = folder.WriteFile("hashes", text);
    EXPECT_EQ(HashCache::Load(path).size(), 0u);
    // Removes the last letter of the path, just before the newline. The file is now exactly at the
    // bound and still well formed, so its one entry loads: the bound itself is allowed.
    text.erase(text.size() - 2, 1);
    folder.WriteFile("hashes", text);
    EXPECT_EQ(HashCache::Load(path).size(), 1u);
}

TEST(HashCacheTest, SaveReplacesTheFileWholeAndLeavesNothingBehind) {
    TempFolder folder;
    const std::string path = folder.WriteFile("hashes", "old cache");
    // A second name for the old file: writing into it in place would change this one too.
    const std::string old_name = folder.Child("old");
    ASSERT_EQ(link(path.c_str(), old_name.c_str()), 0);
    HashCache cache;
    cache.Store("/a.jpg", {5, 6, 7}, kHashA);
    std::string problem;
    ASSERT_TRUE(cache.Save(path, problem)) << problem;

    // The hard link still leads to the old bytes, so the new cache was written to another file
    // that then took over the name.
    EXPECT_EQ(testing_support::ReadWholeFile(old_name), "old cache");
    EXPECT_EQ(testing_support::ReadWholeFile(path), "vellumark hash cache 1\n" + kGoodLine);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 2u);  // the cache and the second name: no temporary file left
}

TEST(HashCacheTest, AFailedSaveSaysWhyAndKeepsTheOldFile) {
    TempFolder folder;
    // A regular file cannot take the place of a folder, so the save has to fail at this path
    // whatever rights the test runs with.
    const std::string path = folder.MakeFolder("hashes");  // a folder where the file should go
    HashCache cache;
    cache.Store("/a.jpg", {5, 6, 7}, kHashA);
    std::string problem;
    EXPECT_FALSE(cache.Save(path, problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    // Only the folder itself is counted: a failed save has to remove whatever it wrote on the way.
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace vellumark::website
