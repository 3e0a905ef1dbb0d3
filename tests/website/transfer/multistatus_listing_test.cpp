// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/multistatus_listing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellumark::website {
namespace {

// Builds WebDAV answers from small string helpers and checks how ParseMultistatus reads them for
// the folder /site/d. Response makes one entry with one set of properties, and Multistatus wraps
// entries in a root element that declares the D prefix. The table rows feed such answers, or
// hand-written XML, to one parameterised test that expects either the child entries or a refusal
// of the whole answer. A separate test looks at what is reported about the folder itself.
std::string Response(const std::string& href, const std::string& props,
                     const std::string& status = "HTTP/1.1 200 OK") {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>" + status + "</D:status></D:propstat></D:response>";
}

// Entries that use the D prefix are well formed only inside this root, which binds it to "DAV:". A
// row can still declare a default namespace on its own elements.
std::string Multistatus(const std::string& responses) {
    return R"(<?xml version="1.0" encoding="utf-8" ?><D:multistatus xmlns:D="DAV:">)" + responses +
           "</D:multistatus>";
}

// Elements inside elements, `depth` deep.
std::string Nested(int depth) {
    std::string xml;
    // Opening all elements before closing them nests them: a depth of 2 gives
    // <D:x><D:x></D:x></D:x>. The result is well formed, so a refusal can come only from its
    // depth.
    for (int i = 0; i < depth; ++i)
        xml += "<D:x>";
    for (int i = 0; i < depth; ++i)
        xml += "</D:x>";
    return xml;
}

// The entry for the folder that was asked about, which a server lists along with the children.
// Rows that include it expect it to be absent from the entries.
const std::string kFolderItself =
    Response("/site/d/", "<D:resourcetype><D:collection/></D:resourcetype>");

struct MultistatusRow {
    const char* name;
    std::string xml;
    std::optional<std::vector<RemoteEntry>> expected;  // nullopt: refused as a whole
};

class ParseMultistatusTest : public ::testing::TestWithParam<MultistatusRow> {};

TEST_P(ParseMultistatusTest, ReadsChildrenOrRefusesTheAnswer) {
    // The path has no trailing slash while kFolderItself has one, so the two must be matched
    // regardless of it.
    const std::optional<MultistatusListing> read = ParseMultistatus(GetParam().xml, "/site/d");
    ASSERT_EQ(read.has_value(), GetParam().expected.has_value());
    if (!read) return;
    // Safe to dereference only after the has_value comparison and the early return above.
    const std::vector<RemoteEntry>& expected = *GetParam().expected;
    ASSERT_EQ(read->entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(read->entries[i].name, expected[i].name);
        EXPECT_EQ(read->entries[i].size, expected[i].size);
        EXPECT_EQ(read->entries[i].is_folder, expected[i].is_folder);
    }
}

// Names are percent-decoded once: "c%25%20%23%3F.txt" becomes "c% #?.txt", and %E9 becomes the
// single byte E9 even though that is not UTF-8. The namespace counts, not the prefix, and the host
// part of a whole URL is dropped. In the 404 row the collection mark belongs to the failed
// property set, so "a" stays a file of 5 bytes. Entries outside the folder or deeper in it are
// skipped, while a missing size, "1e3" or the cut-off escape "%4" refuses the whole answer.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseMultistatusTest,
    ::testing::Values(
        MultistatusRow{"NginxAnswer",
                       Multistatus(kFolderItself +
                                   Response("/site/d/c%25%20%23%3F.txt",
                                            "<D:getcontentlength>6</D:getcontentlength>"
                                            "<D:resourcetype></D:resourcetype>") +
                                   Response("/site/d/sub/",
                                            "<D:resourcetype><D:collection/></D:resourcetype>")),
                       std::vector<RemoteEntry>{{"c% #?.txt", 6, false}, {"sub", 0, true}}},
        MultistatusRow{
            "WholeUrlsAndOtherPrefix",
            Multistatus(R"(<response xmlns="DAV:"><href>https://h:8443/site/d/caf%E9</href>)"
                        "<propstat><prop><getcontentlength>3</getcontentlength>"
                        "</prop><status>HTTP/1.1 200 OK</status></propstat></response>"),
            std::vector<RemoteEntry>{{"caf\xE9", 3, false}}},
        MultistatusRow{"PropertiesNotFoundDoNotCount",
                       Multistatus(kFolderItself +
                                   "<D:response><D:href>/site/d/a</D:href>"
                                   "<D:propstat><D:prop><D:getcontentlength>5</D:getcontentlength>"
                                   "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                                   "<D:propstat><D:prop><D:resourcetype><D:collection/>"
                                   "</D:resourcetype></D:prop>"
                                   "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
                                   "</D:response>"),
                       std::vector<RemoteEntry>{{"a", 5, false}}},
        MultistatusRow{
            "EntriesOfOtherFoldersLeftOut",
            Multistatus(kFolderItself +
                        Response("/site/other/x", "<D:getcontentlength>1</D:getcontentlength>") +
                        Response("/site/d/deep/x", "<D:getcontentlength>1</D:getcontentlength>")),
            std::vector<RemoteEntry>{}},
        MultistatusRow{"FileWithoutSize", Multistatus(Response("/site/d/a", "<D:resourcetype/>")),
                       std::nullopt},
        MultistatusRow{
            "SizeNotANumber",
            Multistatus(Response("/site/d/a", "<D:getcontentlength>1e3</D:getcontentlength>")),
            std::nullopt},
        MultistatusRow{
            "BrokenEscape",
            Multistatus(Response("/site/d/a%4", "<D:getcontentlength>1</D:getcontentlength>")),
            std::nullopt},
        MultistatusRow{"NotWellFormed", "<D:multistatus xmlns:D=\"DAV:\"><D:response>",
                       std::nullopt},
        // An external entity would read a local file into the listing.
        MultistatusRow{
            "ExternalEntity",
            R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
            R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>/site/d/&x;</D:href>)"
            "</D:response></D:multistatus>",
            std::nullopt},
        // Entities that expand to a billion copies of a word.
        MultistatusRow{"EntityExpansion",
                       R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY a "aaaaaaaaaa">)"
                       R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
                       R"(<D:multistatus xmlns:D="DAV:">&b;</D:multistatus>)",
                       std::nullopt},
        MultistatusRow{"NestedTooDeep", Multistatus(Nested(200)), std::nullopt}),
    [](const ::testing::TestParamInfo<MultistatusRow>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so each row's name
        // keeps to them.
        return std::string(info.param.name);
    });

// A caller can ask about a path and learn from folder_itself whether it is a folder or a file,
// since a server may answer for either.
TEST(ParseMultistatusFolderTest, TellsTheFolderItselfFromAFile) {
    // This path ends in a slash and the one in the table test does not; both must match the href
    // "/site/d/".
    const std::optional<MultistatusListing> folder =
        ParseMultistatus(Multistatus(kFolderItself), "/site/d/");
    ASSERT_TRUE(folder.has_value());
    ASSERT_TRUE(folder->folder_itself.has_value());
    EXPECT_TRUE(folder->folder_itself->is_folder);

    // The href equals the path asked for, but the entry has a length and no collection mark. It
    // must still land in folder_itself, with is_folder false.
    const std::optional<MultistatusListing> file = ParseMultistatus(
        Multistatus(Response("/site/d", "<D:getcontentlength>4</D:getcontentlength>")), "/site/d");
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->folder_itself.has_value());
    EXPECT_FALSE(file->folder_itself->is_folder);
}

}  // namespace
}  // namespace vellumark::website
