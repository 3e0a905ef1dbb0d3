// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-publish over FTPS to a real ProFTPD that stops taking a file part way, as a full
// disk or a quota does: the file is named, its thumbnail held back, the others published, and
// the site's record never claims what did not arrive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/ftps_publish_command.h"
#include "tests/support/proftpd_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::FtpsPublishCommand;
using testing_support::ProcessResult;
using testing_support::ProftpdServer;
using testing_support::ReadWholeFile;
using testing_support::RunProcess;
using testing_support::SiteServerRig;
using testing_support::TempFolder;

bool Holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(PublishStorageFullTest, AFileTheServerStopsTakingIsNamedAndNeverRecorded) {
    const ProftpdServer server({.max_store_kib = 64});
    TempFolder local;
    local.MakeFolder("full");
    local.MakeFolder("thumbs");
    local.MakeFolder("home");
    local.WriteFile("full/big.jpg", std::string(std::size_t{1024} * 1024, 'b'));
    local.WriteFile("thumbs/big.jpg", "thumb big");
    local.WriteFile("full/small.jpg", "picture small");
    local.WriteFile("thumbs/small.jpg", "thumb small");
    const std::string password_file =
        local.WriteFile("password", std::string(SiteServerRig::kPassword) + "\n");
    std::filesystem::permissions(password_file, std::filesystem::perms::owner_read);

    const ProcessResult run = RunProcess(FtpsPublishCommand(VELLUMARK_PUBLISH_TOOL, server, local,
                                                            {}, {"--password-file", password_file}),
                                         std::chrono::seconds(120));

    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(Holds(run.err, "'g/full/big.jpg' was not published")) << run.err;
    EXPECT_EQ(ReadWholeFile(server.site_folder() + "/g/full/big.jpg"), std::nullopt);
    // Its thumbnail stays back: a visitor never sees one whose picture is missing.
    EXPECT_EQ(ReadWholeFile(server.site_folder() + "/g/thumbs/big.jpg"), std::nullopt);
    EXPECT_TRUE(Holds(run.err, "'g/thumbs/big.jpg' was not published")) << run.err;
    EXPECT_EQ(ReadWholeFile(server.site_folder() + "/g/full/small.jpg"), "picture small");
    EXPECT_EQ(ReadWholeFile(server.site_folder() + "/g/thumbs/small.jpg"), "thumb small");
    const std::optional<std::string> record =
        ReadWholeFile(server.site_folder() + "/.vellumark-published.json");
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(Holds(*record, "g/full/small.jpg")) << *record;
    EXPECT_FALSE(Holds(*record, "big.jpg")) << *record;
}

}  // namespace
}  // namespace vellumark
