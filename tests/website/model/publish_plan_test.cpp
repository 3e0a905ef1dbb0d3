// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/publish_plan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "tests/support/temp_folder.h"
#include "website/model/hash_cache.h"

namespace vellumark::website {
namespace {

// A hash is 64 hex digits, here one digit repeated so that it is easy to recognise. These four
// must stay above kGallery and kAllPublished: objects in one source file are initialised from top
// to bottom, and both lists copy the hashes.
const ContentHash kHashA = *ContentHash::FromHex(std::string(64, 'a'));
const ContentHash kHashB = *ContentHash::FromHex(std::string(64, 'b'));
const ContentHash kHashC = *ContentHash::FromHex(std::string(64, 'c'));
// Belongs to none of the gallery's files, so a record entry that carries it never matches by
// content.
const ContentHash kOther = *ContentHash::FromHex(std::string(64, '9'));

// Three pictures of the gallery as it is now.
const std::vector<LocalFile> kGallery = {
    {"full/a.jpg", 10, kHashA}, {"full/b.jpg", 20, kHashB}, {"full/c.jpg", 30, kHashC}};

// Builds a record with its second member left empty. The tests list the entries in the order of
// their paths, which is also the order RecordAfterRun returns them in, so whole records can be
// compared.
PublishRecord RecordOf(std::vector<RecordEntry> entries) {
    return PublishRecord{std::move(entries), {}};
}

using Changes = std::vector<FileChange>;
constexpr FileChange kNew = FileChange::kNew;
constexpr FileChange kChanged = FileChange::kChanged;
constexpr FileChange kSame = FileChange::kUnchanged;

// One row of the table: what an earlier run left behind, and the plan expected for kGallery. The
// expected changes stand in the order of kGallery, one for each file.
struct PlanCase {
    const char* label;
    // No value means that there is no readable record, and the listed sizes decide. A record
    // without entries is still a record, and then every file is new.
    std::optional<PublishRecord> previous;
    ListedSizes listed;
    bool delete_missing = false;
    Changes changes;
    std::vector<std::string> deleted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlanCase. Without it, a failing row would be shown as raw bytes instead of its label.
void PrintTo(const PlanCase& row, std::ostream* out) {
    *out << row.label;
}

class PublishPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PublishPlanTest, SendsWhatChangedAndDeletesOnlyWhatItPublished) {
    const PlanCase& row = GetParam();
    const PublishPlan plan =
        MakePublishPlan(kGallery, row.previous, row.listed, row.delete_missing);
    EXPECT_EQ(plan.changes, row.changes);
    // The plan holds whole record entries, while the rows name only paths, so the paths are taken
    // out for the comparison.
    std::vector<std::string> deleted;
    deleted.reserve(plan.to_delete.size());
    for (const RecordEntry& entry : plan.to_delete)
        deleted.push_back(entry.path);
    EXPECT_EQ(deleted, row.deleted);
    // Follows from the missing record alone. The row with an empty record expects false here,
    // although its changes equal those of a first publish.
    EXPECT_EQ(plan.compared_by_size, !row.previous.has_value());
}

// The same paths, sizes and hashes as kGallery, as if the last run had sent everything.
const PublishRecord kAllPublished =
    RecordOf({{"full/a.jpg", 10, kHashA}, {"full/b.jpg", 20, kHashB}, {"full/c.jpg", 30, kHashC}});

// In the row without a record, a.jpg has the listed size 10 and is unchanged, b.jpg is listed with
// 99 instead of 20 and is changed, and c.jpg is not listed and is new. The listed "old.jpg" stays
// although deleting is on: only a record can show that we published a file, so without one nothing
// is deleted.
INSTANTIATE_TEST_SUITE_P(
    Plans, PublishPlanTest,
    ::testing::Values(
        PlanCase{"first publish", std::nullopt, {}, true, {kNew, kNew, kNew}, {}},
        PlanCase{
            "first publish onto an empty record", RecordOf({}), {}, true, {kNew, kNew, kNew}, {}},
        PlanCase{"nothing changed", kAllPublished, {}, true, {kSame, kSame, kSame}, {}},
        PlanCase{"one changed",
                 RecordOf({{"full/a.jpg", 10, kHashA},
                           {"full/b.jpg", 25, kOther},
                           {"full/c.jpg", 30, kHashC}}),
                 {},
                 false,
                 {kSame, kChanged, kSame},
                 {}},
        PlanCase{"same size, other bytes",
                 RecordOf({{"full/a.jpg", 10, kOther},
                           {"full/b.jpg", 20, kHashB},
                           {"full/c.jpg", 30, kHashC}}),
                 {},
                 false,
                 {kChanged, kSame, kSame},
                 {}},
        PlanCase{"record wins over the listing",
                 kAllPublished,
                 {{"full/a.jpg", 99}, {"full/b.jpg", 99}},
                 false,
                 {kSame, kSame, kSame},
                 {}},
        PlanCase{"no record: compared by listed sizes",
                 std::nullopt,
                 {{"full/a.jpg", 10}, {"full/b.jpg", 99}, {"old.jpg", 5}},
                 true,
                 {kSame, kChanged, kNew},
                 {}},
        PlanCase{"delete on",
                 RecordOf({{"full/a.jpg", 10, kHashA}, {"full/gone.jpg", 4, kOther}}),
                 {},
                 true,
                 {kSame, kNew, kNew},
                 {"full/gone.jpg"}},
        PlanCase{"delete off",
                 RecordOf({{"full/a.jpg", 10, kHashA}, {"full/gone.jpg", 4, kOther}}),
                 {},
                 false,
                 {kSame, kNew, kNew},
                 {}},
        PlanCase{"a file the record does not list stays",
                 kAllPublished,
                 {{"full/users-own.jpg", 7}, {"index.html", 9}},
                 true,
                 {kSame, kSame, kSame},
                 {}}));

TEST(PublishPlanSummaryTest, CountsAndSizesEachKind) {
    const std::vector<LocalFile> files = {
        {"a.jpg", 2'100'000, kHashA}, {"b\nc.jpg", 400'000, kHashB}, {"c.jpg", 5, kHashC}};
    // Against this record a.jpg is new, the name with the newline has another hash and size, c.jpg
    // matches, and gone.jpg has no local file left.
    const PublishRecord previous =
        RecordOf({{"b\nc.jpg", 1, kOther}, {"c.jpg", 5, kHashC}, {"gone.jpg", 7, kOther}});
    const PublishPlan plan = MakePublishPlan(files, previous, {}, true);
    // The file is gone locally, so its size can only come from the record.
    EXPECT_EQ(plan.deleted.bytes, 7u);
    EXPECT_EQ(PlanSummary(plan, files, false),
              "1 new (2.1 MB), 1 changed (400.0 kB), 1 to delete, 1 unchanged\n");
    // The last argument adds a line for each file that is sent or deleted; the unchanged c.jpg
    // gets none. The newline in the name is escaped, so a name cannot pass for a further line of
    // the plan.
    EXPECT_EQ(PlanSummary(plan, files, true),
              "1 new (2.1 MB), 1 changed (400.0 kB), 1 to delete, 1 unchanged\n"
              "new: a.jpg\nchanged: b\\x0Ac.jpg\ndelete: gone.jpg\n");
}

TEST(PublishPlanSummaryTest, SaysWhenListedSizesDecided) {
    // Only a.jpg is listed, with its true size of 10. The other two are new, and their 20 and 30
    // bytes make the 50 in the summary. Deleting is asked for, but without a record the plan
    // deletes nothing, and the text says so.
    const PublishPlan plan = MakePublishPlan(kGallery, std::nullopt, {{"full/a.jpg", 10}}, true);
    EXPECT_EQ(PlanSummary(plan, kGallery, false),
              "No readable record of an earlier run on the site: files were compared by the "
              "sizes the server listed, and none will be deleted.\n"
              "2 new (50 bytes), 0 changed (0 bytes), 0 to delete, 1 unchanged\n");
}

TEST(PublishPlanSummaryTest, SizesReadAsAPersonWouldSayThem) {
    // Units are powers of 1000 and values round to one decimal, with halves going up: 2'149'999
    // gives 2.1 MB and 2'150'000 gives 2.2 MB. That half is a trap for floating point, since 2.15
    // is stored slightly too low and would print as 2.1. The largest 64-bit value shows that
    // rounding does not wrap round.
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0 bytes"},         {1, "1 byte"},
        {999, "999 bytes"},     {1000, "1.0 kB"},
        {2'149'999, "2.1 MB"},  {2'150'000, "2.2 MB"},
        {999'949, "999.9 kB"},  {1'300'000'000, "1.3 GB"},
        {UINT64_MAX, "18.4 EB"}};
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(TouchedFileTest, IsHashedAgainButNotSent) {
    testing_support::TempFolder folder;
    const std::string path = folder.WriteFile("a.jpg", "picture");
    HashCache cache;
    std::string problem;
    const std::optional<HashedFile> before = HashWithCache(cache, path, problem);
    ASSERT_TRUE(before) << problem;
    // Access time first, then modification time. A fixed moment is used instead of the current
    // time, so the test needs no waiting for the clock to move on.
    const timespec later[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    const std::optional<HashedFile> after = HashWithCache(cache, path, problem);
    ASSERT_TRUE(after) << problem;
    // Guards the test itself: with an equal stamp the cache could answer with the old hash, and
    // nothing would have been hashed again.
    ASSERT_NE(after->stamp, before->stamp);

    const PublishRecord previous = RecordOf({{"a.jpg", before->stamp.size, before->hash}});
    const std::vector<LocalFile> files = {{"a.jpg", after->stamp.size, after->hash}};
    // The record holds size and hash but no time, so a file with a new time and the same bytes
    // counts as unchanged.
    EXPECT_EQ(MakePublishPlan(files, previous, {}, true).changes, Changes{kSame});
}

TEST(RecordAfterRunTest, ClaimsOnlyWhatReachedTheSite) {
    const PublishRecord previous = RecordOf({{"full/a.jpg", 10, kHashA},
                                             {"full/b.jpg", 25, kOther},
                                             {"full/gone.jpg", 4, kOther},
                                             {"full/kept.jpg", 6, kOther}});
    // c.jpg and d.jpg have the same hash on purpose: files are matched by path, so one that was
    // sent does not speak for the other.
    const std::vector<LocalFile> files = {{"full/a.jpg", 10, kHashA},
                                          {"full/b.jpg", 20, kHashB},
                                          {"full/c.jpg", 30, kHashC},
                                          {"full/d.jpg", 40, kHashC}};
    const PublishPlan plan = MakePublishPlan(files, previous, {}, true);
    // The deletion flags below are matched to this list by position: the first is for gone.jpg,
    // the second for kept.jpg.
    ASSERT_EQ(plan.to_delete.size(), 2u);
    // b (changed) and d (new) failed; the deletion of "kept" failed.
    const PublishRecord after =
        RecordAfterRun(previous, files, plan, {true, false, true, false}, {true, false});
    // The failed change keeps its old entry (25 bytes, the old hash), since that is what the site
    // still has. The failed new file is not claimed, the deleted file is dropped, and the one that
    // could not be deleted stays, so a later run can try again.
    EXPECT_EQ(after, RecordOf({{"full/a.jpg", 10, kHashA},
                               {"full/b.jpg", 25, kOther},
                               {"full/c.jpg", 30, kHashC},
                               {"full/kept.jpg", 6, kOther}}));
    // Sent again next time, as nothing claims them.
    EXPECT_EQ(MakePublishPlan(files, after, {}, true).changes,
              Changes({kSame, kChanged, kSame, kNew}));
}

TEST(RecordAfterRunTest, MergesFilesInAnyOrderWithTheRecordBetweenThem) {
    // The run sends pictures, then thumbnails, then the page: not in the order of their paths.
    const PublishRecord previous =
        RecordOf({{"b.jpg", 1, kOther}, {"m/x.jpg", 2, kOther}, {"zz.jpg", 3, kOther}});
    // Neither sorted nor reversed. One path replaces an entry of the record, and the other two
    // belong before and between its entries.
    const std::vector<LocalFile> files = {
        {"z.jpg", 10, kHashA}, {"m/x.jpg", 20, kHashB}, {"a.jpg", 30, kHashC}};
    const PublishPlan plan = MakePublishPlan(files, previous, {}, false);
    // The result is in path order whatever the order of the files. b.jpg and zz.jpg have no local
    // file, but deleting is off, so they are still on the site and stay in the record. With
    // nothing to delete, the list of deletion flags is empty.
    EXPECT_EQ(RecordAfterRun(previous, files, plan, {true, true, true}, {}),
              RecordOf({{"a.jpg", 30, kHashC},
                        {"b.jpg", 1, kOther},
                        {"m/x.jpg", 20, kHashB},
                        {"z.jpg", 10, kHashA},
                        {"zz.jpg", 3, kOther}}));
}

TEST(RecordAfterRunTest, WithoutARecordClaimsWhatTheListingMatched) {
    const PublishPlan plan = MakePublishPlan(kGallery, std::nullopt, {{"full/a.jpg", 10}}, true);
    const PublishRecord after =
        RecordAfterRun(std::nullopt, kGallery, plan, {true, true, false}, {});
    // a.jpg was not sent, but its listed size matched, so it is claimed with the hash of the local
    // file. b.jpg was sent and is claimed too; c.jpg failed and is left out. The next run then has
    // a record and can compare by hash.
    EXPECT_EQ(after, RecordOf({{"full/a.jpg", 10, kHashA}, {"full/b.jpg", 20, kHashB}}));
}

}  // namespace
}  // namespace vellumark::website
