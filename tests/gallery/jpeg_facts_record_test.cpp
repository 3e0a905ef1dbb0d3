// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::TempFolder;

// One fact each, because a record answers a question by the facts that were looked for: an entry
// made with one of these must stay silent when asked for the other.
constexpr JpegFactsWanted kSize{.size = true};
constexpr JpegFactsWanted kDate{.date_taken = true};

// Everything but inode and device is fixed, so two files made here differ by their numbers alone.
// The two times lie one nanosecond apart, which keeps them from being mistaken for each other
// unnoticed.
FileSignature File(std::uint64_t inode, std::uint64_t device = 7) {
    return {device, inode, 3000, 1'600'000'000'000'000'000, 1'600'000'000'000'000'001};
}

// Takes any numbers as they are, so that sizes such as 70000 by 10 or 0 by 10 reach `Remember` and
// are turned away there.
JpegFacts Sized(int width, int height) {
    JpegFacts facts;
    facts.size = ImageSize{width, height};
    return facts;
}

// Goes through `Bytes` and `Parse`, so the tests see entries as a later run reads them, and the
// record handed back has had nothing found in it yet. That matters to `Keep`, which holds on to
// the entries found since parsing.
JpegFactsRecord RecordOf(std::vector<RememberedFacts> entries) {
    JpegFactsRecord record;
    record.Keep(std::move(entries));
    return JpegFactsRecord::Parse(record.Bytes());
}

// A record file written by hand as the header describes it, so that entries a well-behaved
// writer never makes reach the checks of the reader.
std::string HandWritten(const std::vector<RememberedFacts>& entries) {
    // The magic takes 16 bytes and three 8-byte numbers follow: entry size at 16, entry count at
    // 24, check at 32. Entries therefore start at 40, and the damage tests below patch bytes at
    // these offsets.
    std::string bytes = "vellumark facts\n";
    std::uint64_t check = 0xcbf29ce484222325ULL;
    std::string body(entries.size() * sizeof(RememberedFacts), '\0');
    // An empty vector may give a null `data()`, which `memcpy` must not be handed even for zero
    // bytes.
    if (!entries.empty()) std::memcpy(body.data(), entries.data(), body.size());
    // Reads whole 8-byte words without a tail, which holds as long as an entry's size is a
    // multiple of 8: two entries of 64 bytes make 128 bytes and 16 rounds.
    for (std::size_t at = 0; at < body.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, body.data() + at, 8);
        // The product wraps modulo 2^64, which is well defined for unsigned numbers. Start value,
        // multiplier and word order must be the writer's, or the comparison with `Bytes` in the
        // damage test fails.
        check = (check ^ word) * 0x100000001b3ULL;
    }
    // The numbers are copied in the machine's own byte order, just as the entries are.
    for (const std::uint64_t number : {std::uint64_t{64}, std::uint64_t{entries.size()}, check})
        bytes.append(reinterpret_cast<const char*>(&number), 8);
    return bytes + body;
}

// Binary mode keeps every byte as stored, so the result can be compared with `Bytes`. A file that
// cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(JpegFactsRecordTest, FactsAreFoundOnlyUnderTheStatusTheyWereReadUnder) {
    const JpegFactsRecord record = RecordOf({Remember(File(10), kSize, Sized(160, 107))});
    ASSERT_EQ(record.size(), 1u);
    const std::optional<JpegFacts> same = record.Find(File(10), kSize);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size, (ImageSize{160, 107}));

    // The lambdas below capture nothing, so they convert to plain function pointers.
    struct Change {
        const char* what;
        void (*change)(FileSignature&);
    };
    // Each change moves a single field by one, so a lookup that left that field out of its
    // comparison would fail under its own name.
    const Change changes[] = {
        {"another device", [](FileSignature& f) { ++f.device; }},
        {"another inode", [](FileSignature& f) { ++f.inode; }},
        {"another size", [](FileSignature& f) { ++f.size; }},
        {"modified a nanosecond later", [](FileSignature& f) { ++f.mtime_ns; }},
        {"changed a nanosecond later, same modification time",
         [](FileSignature& f) { ++f.ctime_ns; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // A fresh signature each round; otherwise the changes would add up and a later field would
        // no longer be tested alone.
        FileSignature changed = File(10);
        c.change(changed);
        EXPECT_FALSE(record.Find(changed, kSize));
    }
    // Facts that were not looked for are not known, and captions are never remembered.
    EXPECT_FALSE(record.Find(File(10), kDate));
    // The entry knows the size but not the date, and a partial answer is no answer: the caller
    // would take the absent date for a file without one.
    EXPECT_FALSE(record.Find(File(10), {.size = true, .date_taken = true}));
    EXPECT_FALSE(record.Find(File(10), {.size = true, .caption = true}));
}

TEST(JpegFactsRecordTest, AFileWithoutTheFactIsRememberedAsHavingNone) {
    JpegFacts dated;
    dated.date_taken = 20230102030405;
    const JpegFactsRecord record =
        RecordOf({Remember(File(1), kSize, JpegFacts{}), Remember(File(2), kDate, JpegFacts{}),
                  Remember(File(3), kDate, dated)});
    // Two levels of optional: the outer one says whether the record can answer, the inner one
    // whether the file has the fact. Set outside and empty inside means the file was read and
    // holds no size, so it need not be read again.
    const std::optional<JpegFacts> unsized = record.Find(File(1), kSize);
    ASSERT_TRUE(unsized);
    EXPECT_FALSE(unsized->size);
    const std::optional<JpegFacts> undated = record.Find(File(2), kDate);
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->date_taken);
    const std::optional<JpegFacts> found = record.Find(File(3), kDate);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->date_taken, dated.date_taken);
    // A size no frame header can hold is not remembered at all: it is read again.
    EXPECT_EQ(Remember(File(4), kSize, Sized(70000, 10)).known, 0u);
    // No known bits means the entry answers nothing. Frame headers store each side in 16 bits, so
    // 65535 is the largest, and a side of 0 is no size either.
    EXPECT_EQ(Remember(File(4), kSize, Sized(0, 10)).known, 0u);
}

TEST(JpegFactsRecordTest, TheNearPositionIsAHintAndNeverChangesTheAnswer) {
    std::vector<RememberedFacts> entries;
    // Inodes run 100, 102, up to 198, leaving a gap after each for lookups that must fail, and the
    // widths 100 to 149 tell which entry answered.
    entries.reserve(50);
    for (int i = 0; i < 50; ++i)
        entries.push_back(Remember(File(100 + 2 * i), kSize, Sized(100 + i, 80)));
    const JpegFactsRecord record = RecordOf(entries);
    // Hints at the first entry, in the middle, at the last one, just past the end and far past it.
    // The last two must not lead to a read outside the entries.
    for (const std::size_t start :
         {std::size_t{0}, std::size_t{17}, std::size_t{49}, std::size_t{50}, std::size_t{1000}}) {
        SCOPED_TRACE(start);
        for (int i = 49; i >= 0; --i) {
            std::size_t near = start;
            const std::optional<JpegFacts> found = record.Find(File(100 + 2 * i), kSize, near);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->size, (ImageSize{100 + i, 80}));
            // A hit moves the hint to the place after the entry, where a caller going through
            // files in inode order will look next. Inode 134 is entry 17, so `near` becomes 18
            // whatever it started as.
            EXPECT_EQ(near, static_cast<std::size_t>(i) + 1);
            // Between two entries, before the first and past the last: nothing.
            std::size_t between = start;
            // For the last entry this asks for inode 199, past the end; for the others it falls in
            // the gap before the next one.
            EXPECT_FALSE(record.Find(File(101 + 2 * i), kSize, between));
        }
        std::size_t before = start;
        EXPECT_FALSE(record.Find(File(1), kSize, before));
    }
}

TEST(JpegFactsRecordTest, KeepHoldsWhatTheRunFoundAndLearnedAndNothingElse) {
    JpegFactsRecord record =
        RecordOf({Remember(File(1), kSize, Sized(10, 10)), Remember(File(2), kSize, Sized(20, 20)),
                  Remember(File(3), kSize, Sized(30, 30))});
    // Found everything and learned nothing: unchanged, nothing to write.
    for (const std::uint64_t inode : {1U, 2U, 3U})
        ASSERT_TRUE(record.Find(File(inode), kSize));
    // All three entries were found and none is added, so the contents stay the same and a save can
    // be skipped.
    record.Keep({});
    EXPECT_FALSE(record.changed());

    // Parsing afresh forgets which entries were found. Without it the three lookups above would
    // still count, and file 2 would be kept.
    record = JpegFactsRecord::Parse(record.Bytes());
    ASSERT_TRUE(record.Find(File(3), kSize));
    ASSERT_TRUE(record.Find(File(1), kSize));
    // File 2 is no longer listed; file 5 is new and listed under two names (hard links, the
    // second read giving another answer), file 4 comes before the others.
    record.Keep({Remember(File(5), kSize, Sized(50, 50)), Remember(File(4), kSize, Sized(40, 40)),
                 Remember(File(5), kSize, Sized(55, 55))});
    EXPECT_TRUE(record.changed());
    const JpegFactsRecord saved = JpegFactsRecord::Parse(record.Bytes());
    // Files 1 and 3 were found, 4 and 5 were learned, 2 was dropped, and the second entry for 5 is
    // not counted.
    EXPECT_EQ(saved.size(), 4u);
    EXPECT_FALSE(saved.Find(File(2), kSize));
    // File 5 must give 50, the first of its two answers, not 55.
    for (const auto& [inode, side] :
         {std::pair{1U, 10}, std::pair{3U, 30}, std::pair{4U, 40}, std::pair{5U, 50}}) {
        SCOPED_TRACE(inode);
        const std::optional<JpegFacts> found = saved.Find(File(inode), kSize);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->size, (ImageSize{side, side}));
    }

    // A file read anew replaces what was held for it.
    JpegFactsRecord again = JpegFactsRecord::Parse(saved.Bytes());
    FileSignature rewritten = File(4);
    ++rewritten.ctime_ns;
    // Nothing was looked up in `again`, so its four parsed entries all go, the old one of file 4
    // among them, and one remains.
    again.Keep({Remember(rewritten, kSize, Sized(44, 44))});
    const JpegFactsRecord after = JpegFactsRecord::Parse(again.Bytes());
    EXPECT_EQ(after.size(), 1u);
    EXPECT_EQ(after.Find(rewritten, kSize)->size, (ImageSize{44, 44}));
}

TEST(JpegFactsRecordTest, ADamagedOrForeignRecordIsEmpty) {
    const std::vector<RememberedFacts> entries = {Remember(File(1), kSize, Sized(10, 10)),
                                                  Remember(File(2), kSize, Sized(20, 20))};
    const std::string good = HandWritten(entries);
    // Shows that `HandWritten` makes the very bytes the class makes. Without this, the cases below
    // might be refused for a slip in the helper rather than for their damage.
    ASSERT_EQ(good, RecordOf(entries).Bytes());
    ASSERT_EQ(JpegFactsRecord::Parse(good).size(), 2u);

    // Changes the entries first and computes the check afterwards, so the check matches and the
    // refusal has to come from looking at the entries themselves.
    const auto with = [&](auto change) {
        std::vector<RememberedFacts> changed = entries;
        change(changed);
        return HandWritten(changed);
    };
    std::string flipped = good;
    // Byte 20 of the first entry, past the 40 bytes of header. The check in the header stays as it
    // was and no longer fits.
    flipped[40 + 20] ^= 1;
    std::string longer_entries = good;
    // The lowest byte of the entry size on a little-endian machine, turning 64 into 72.
    longer_entries[16] = 72;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The cut at 39 is one byte short of a header. The other magic is also 16 bytes long, so
    // everything after it stays in place and the magic alone is wrong.
    const Case cases[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 39)},
        {"cut in an entry", good.substr(0, good.size() - 1)},
        {"a byte more", good + "x"},
        {"another magic", "vellumark fact1\n" + good.substr(16)},
        {"entries of another size", longer_entries},
        {"a flipped bit", flipped},
        {"two entries of one file", with([](auto& e) { e[1].file.inode = 1; })},
        {"out of order", with([](auto& e) { std::swap(e[0], e[1]); })},
        {"an unknown bit", with([](auto& e) { e[0].known |= 16; })},
        {"found without being looked for", with([](auto& e) { e[0].known = 2; })},
        {"a date found without being looked for", with([](auto& e) { e[0].known |= 8; })},
        {"no width", with([](auto& e) { e[0].width = 0; })},
        {"a height past any frame header", with([](auto& e) { e[1].height = 65536; })},
        {"a negative width", with([](auto& e) { e[1].width = -160; })},
        {"the reserved field used", with([](auto& e) { e[0].reserved = 1; })},
    };
    // Parsed from bytes, and loaded from a file, which is mapped rather than read.
    const TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JpegFactsRecord parsed = JpegFactsRecord::Parse(c.bytes);
        EXPECT_EQ(parsed.size(), 0u);
        EXPECT_FALSE(parsed.Find(File(1), kSize));
        // Every case is written under the same name; `loaded` is gone at the end of its round,
        // before the next case is written.
        const JpegFactsRecord loaded = JpegFactsRecord::Load(folder.WriteFile("record", c.bytes));
        EXPECT_EQ(loaded.size(), 0u);
        EXPECT_FALSE(loaded.Find(File(1), kSize));
    }
    // The undamaged bytes do load from a file, so the empty results above are not a failure of
    // loading itself.
    EXPECT_EQ(JpegFactsRecord::Load(folder.WriteFile("record", good)).size(), 2u);
    // A count claiming more entries than any record may hold is refused before anything is
    // made for them.
    std::string huge = good.substr(0, 40);
    const std::uint64_t count = JpegFactsRecord::kMostEntries + 1;
    // Offset 24 holds the count. Only the 40 header bytes are given, with no entry behind them.
    std::memcpy(huge.data() + 24, &count, 8);
    EXPECT_EQ(JpegFactsRecord::Parse(huge).size(), 0u);
}

TEST(JpegFactsRecordTest, SaveMakesItsPrivateFolderAndReplacesTheRecordWhole) {
    const TempFolder root;
    const std::string folder = root.Child("cache/vellumark-script-creator/jpeg-facts");
    const std::string path = folder + "/1-2-sizes";
    // A record that does not exist yet is an empty one, not an error, as on the first run for a
    // folder.
    EXPECT_EQ(JpegFactsRecord::Load(path).size(), 0u);

    JpegFactsRecord record;
    record.Keep({Remember(File(1), kSize, Sized(10, 10))});
    std::string problem;
    ASSERT_TRUE(record.Save(path, problem)) << problem;
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: the folder and the record
    // below are open to their owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(JpegFactsRecord::Load(path).Find(File(1), kSize)->size, (ImageSize{10, 10}));

    record.Keep({Remember(File(2), kSize, Sized(20, 20))});
    ASSERT_TRUE(record.Save(path, problem)) << problem;
    // Equal byte for byte, so the second save left nothing of the first behind it or after it.
    EXPECT_EQ(ReadBytes(path), record.Bytes());
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"1-2-sizes"});

    // A folder in the way: the record is not saved, and says why.
    const std::string blocked = root.WriteFile("file") + "/records/1-2-sizes";
    // The parent in this path is a plain file, so the folder `records` cannot be made in it.
    EXPECT_FALSE(record.Save(blocked, problem));
    EXPECT_NE(problem.find("cannot make"), std::string::npos) << problem;
}

// A loaded record answers from its file as it was when loaded, while another run replaces that
// file, and takes what it learns on top of it.
TEST(JpegFactsRecordTest, ALoadedRecordKeepsItsFactsWhenItsFileIsReplaced) {
    const TempFolder root;
    const std::string path = root.Child("records/1-2-sizes");
    std::string problem;
    JpegFactsRecord first;
    first.Keep({Remember(File(1), kSize, Sized(10, 10)), Remember(File(3), kSize, Sized(30, 30))});
    ASSERT_TRUE(first.Save(path, problem)) << problem;
    JpegFactsRecord loaded = JpegFactsRecord::Load(path);

    JpegFactsRecord other;
    other.Keep({Remember(File(1), kSize, Sized(99, 99))});
    ASSERT_TRUE(other.Save(path, problem)) << problem;
    // Were the new bytes written into the old file, the mapped record would now show 99. This
    // lookup also marks file 1 as found, which is why the `Keep` below holds it, while file 3, not
    // yet asked for, is dropped.
    EXPECT_EQ(loaded.Find(File(1), kSize)->size, (ImageSize{10, 10}));

    loaded.Keep({Remember(File(2), kSize, Sized(20, 20))});
    const JpegFactsRecord kept = JpegFactsRecord::Parse(loaded.Bytes());
    ASSERT_EQ(kept.size(), 2u) << "the entry found, and the one learned";
    EXPECT_EQ(kept.Find(File(1), kSize)->size, (ImageSize{10, 10}));
    EXPECT_EQ(kept.Find(File(2), kSize)->size, (ImageSize{20, 20}));
    EXPECT_FALSE(kept.Find(File(3), kSize)) << "not found in this run";
}

// The window's thumbnail run and its "Generate List" may save one record at once: each save
// is whole, the record read after them is one of them, and no temporary file stays.
TEST(JpegFactsRecordTest, SavesAtTheSameTimeFromOneProcessLeaveOneWholeRecord) {
    const TempFolder root;
    const std::string path = root.Child("records/1-2-sizes");
    std::vector<std::thread> savers;
    std::atomic<int> failed{0};
    for (std::uint64_t thread = 1; thread <= 8; ++thread) {
        // `thread` is captured by value because the loop goes on changing it while the savers run;
        // the path and the counter are shared by reference and outlive the threads through the
        // joins below.
        savers.emplace_back([&, thread] {
            for (int round = 0; round < 20; ++round) {
                std::vector<RememberedFacts> entries;
                entries.reserve(200 * thread);
                // Saver 3 writes 600 entries, so the size of the record left at the end tells
                // whose it is.
                for (std::uint64_t i = 0; i < 200 * thread; ++i)
                    entries.push_back(Remember(File(i), kSize, Sized(10, 10)));
                JpegFactsRecord record;
                record.Keep(std::move(entries));
                std::string problem;
                if (!record.Save(path, problem)) ++failed;
            }
        });
    }
    for (std::thread& saver : savers)
        saver.join();
    EXPECT_EQ(failed.load(), 0);
    const std::size_t size = JpegFactsRecord::Load(path).size();
    // The lower bound is needed because 0 is a multiple of 200 too, and 0 is what a torn or mixed
    // record loads as.
    EXPECT_TRUE(size % 200 == 0 && size >= 200 && size <= 1600) << size;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.Child("records")))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"1-2-sizes"});
}

TEST(JpegFactsRecordTest, OnlyFilesChangedSecondsBeforeTheRunAreSettled) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    const std::int64_t now = 1'700'000'000 * kSecond;
    FileSignature file;
    // Exactly `kSettledSeconds` old still counts as settled; one nanosecond younger, tried next,
    // does not.
    file.ctime_ns = now - kSettledSeconds * kSecond;
    EXPECT_TRUE(IsSettled(file, now));
    file.ctime_ns += 1;
    EXPECT_FALSE(IsSettled(file, now));
    file.ctime_ns = now + kSecond;  // a clock set back, or a server's ahead of ours
    EXPECT_FALSE(IsSettled(file, now));
}

TEST(JpegFactsRecordPathTest, ARecordForEachFolderAndFactFollowingTheFolder) {
    const TempFolder root;
    const std::string records = root.Child("records");
    const std::string folder = root.MakeFolder("thumbs");
    const std::string sizes = JpegFactsRecordPath(records, folder, kSize);
    const std::string dates = JpegFactsRecordPath(records, folder, kDate);
    EXPECT_TRUE(sizes.starts_with(records + "/")) << sizes;
    EXPECT_TRUE(sizes.ends_with("-sizes")) << sizes;
    EXPECT_TRUE(dates.ends_with("-dates")) << dates;
    EXPECT_NE(JpegFactsRecordPath(records, root.MakeFolder("other"), kSize), sizes);

    std::filesystem::rename(folder, root.Child("renamed"));
    // A rename keeps the folder's inode but changes its path, so the same answer here means the
    // record's name does not come from the path.
    EXPECT_EQ(JpegFactsRecordPath(records, root.Child("renamed"), kSize), sizes);
    // Nothing is at the old path any more, so there is no folder to name a record for. The cases
    // after it give an empty path too: no place for records, a fact that is not remembered, and no
    // fact at all.
    EXPECT_EQ(JpegFactsRecordPath(records, folder, kSize), "");
    EXPECT_EQ(JpegFactsRecordPath("", root.Child("renamed"), kSize), "");
    EXPECT_EQ(JpegFactsRecordPath(records, root.Child("renamed"), {.caption = true}), "");
    EXPECT_EQ(JpegFactsRecordPath(records, root.Child("renamed"), {}), "");
}

}  // namespace
}  // namespace vellumark
