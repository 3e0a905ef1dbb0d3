// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-publish run as a process against a real sshd: first contact, a first publish, a
// second that sends nothing, one changed picture, the dry run, the delete and a bad alias.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/background_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/run_process.h"
#include "tests/support/sshd_server.h"
#include "tests/support/static_web_server.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::BackgroundProcess;
using testing_support::ProcessResult;
using testing_support::ReadWholeFile;
using testing_support::RunProcess;
using testing_support::SshdServer;
using testing_support::StaticWebServer;
using testing_support::TempFolder;

// Runs the publish program as a child process against a real sshd and judges it by its exit code,
// its printed text and the files that then lie in the site folder. The fixture owns the server,
// the local pictures and the site path, and builds one argument list that each test extends with
// its own options. Within a test the home folder, the site and the server stay the same, so what
// one run leaves behind, such as an accepted host key, is there for the next. The order of the
// runs in a test therefore matters.
bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PublishToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        local_.MakeFolder("thumbs");
        local_.MakeFolder("full");
        local_.MakeFolder("home");
        // The list holds char pointers, so each name is built as a std::string here; without that,
        // joining it to "full/" would not compile. Three names give three pictures and three
        // thumbnails, the 6 that the tests count.
        for (const std::string name : {"a.jpg", "b.jpg", "c.jpg"}) {
            local_.WriteFile("full/" + name, "picture bytes of " + name);
            local_.WriteFile("thumbs/" + name, "thumb of " + name);
        }
        site_ = server_.MakeSiteFolder("www");
    }

    ProcessResult Publish(const std::vector<std::string>& extra) {
        return RunProcess(Arguments(extra), std::chrono::seconds(60));
    }

    std::vector<std::string> Arguments(const std::vector<std::string>& extra) {
        // env sets the home, config and cache folders to places inside the temporary folder before
        // it starts the tool, so a run neither reads nor changes those of the account running the
        // tests.
        std::vector<std::string> argv = {
            "/usr/bin/env",
            "HOME=" + local_.Child("home"),
            "XDG_CONFIG_HOME=" + local_.Child("home/config"),
            "XDG_CACHE_HOME=" + local_.Child("home/cache"),
            VELLUMARK_PUBLISH_TOOL,
            "--site",
            "sftp://" + server_.user() + "@127.0.0.1:" + std::to_string(server_.port()) + site_,
            "--web-address",
            web_address_,
            "--thumbs",
            local_.Child("thumbs"),
            "--pictures",
            local_.Child("full"),
            "--thumb-alias",
            "/g/thumbs/",
            "--picture-alias",
            "/g/full/",
            "--identity",
            server_.client_key(),
        };
        // Nothing in the test serves the default address, so the check is switched off until a
        // test sets web_address_ to a server of its own. The comparison is by text, as
        // web_address_ is a std::string.
        if (web_address_ == kNowhere) argv.emplace_back("--no-check");
        // The extra options come last, so one that repeats an option from above, as
        // --picture-alias does in the alias test, follows the good value.
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    std::string OnSite(const std::string& path) {
        return ReadWholeFile(site_ + "/" + path).value_or("<none>");
    }

    static constexpr const char* kNowhere = "https://example.org";

    SshdServer server_;
    TempFolder local_;
    std::string site_;
    // Arguments() reads this at each call, so a test has to change it before the Publish() it is
    // meant for.
    std::string web_address_ = kNowhere;
};

TEST_F(PublishToolTest, AnUnknownHostKeyStopsBeforeAnythingIsSentAndNamesItsFingerprint) {
    const ProcessResult first = Publish({});
    EXPECT_EQ(first.exit_code, 4) << first.err;
    EXPECT_TRUE(Holds(first.err, server_.host_key_fingerprint())) << first.err;
    EXPECT_TRUE(Holds(first.err, "--accept-host-key")) << first.err;
    // The site folder was made empty in SetUp(), so even a folder or a record created before the
    // refusal would show here.
    EXPECT_TRUE(std::filesystem::is_empty(site_));

    const ProcessResult accepted = Publish({"--accept-host-key", server_.host_key_fingerprint()});
    EXPECT_EQ(accepted.exit_code, 0) << accepted.err;
    // Recorded: the next run needs no --accept-host-key.
    const ProcessResult again = Publish({});
    EXPECT_EQ(again.exit_code, 0) << again.err;
}

TEST_F(PublishToolTest, PublishesOnlyWhatChangedAndRecordsIt) {
    const ProcessResult first = Publish({"--accept-host-key", server_.host_key_fingerprint()});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_TRUE(Holds(first.out, "6 new")) << first.out;
    for (const std::string name : {"a.jpg", "b.jpg", "c.jpg"}) {
        EXPECT_EQ(OnSite("g/full/" + name), "picture bytes of " + name);
        EXPECT_EQ(OnSite("g/thumbs/" + name), "thumb of " + name);
    }
    EXPECT_NE(OnSite(".vellumark-published.json"), "<none>");

    const ProcessResult unchanged = Publish({});
    ASSERT_EQ(unchanged.exit_code, 0) << unchanged.err;
    // Holds() finds any part of the text, so "0 new" would match "10 new" too; with six files in
    // play no such count can come up.
    EXPECT_TRUE(Holds(unchanged.out, "0 new")) << unchanged.out;
    EXPECT_TRUE(Holds(unchanged.out, "6 unchanged")) << unchanged.out;

    // The new text has 18 bytes and the old one 22, so the file differs in size as well as in
    // content.
    local_.WriteFile("full/b.jpg", "a new picture of b");
    const ProcessResult dry = Publish({"--dry-run"});
    ASSERT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_TRUE(Holds(dry.out, "1 changed")) << dry.out;
    // The plain dry run gives just the counts; the same run with --verbose below has to name the
    // file.
    EXPECT_FALSE(Holds(dry.out, "g/full/b.jpg")) << "only --verbose names the files";
    const ProcessResult named = Publish({"--dry-run", "--verbose"});
    EXPECT_TRUE(Holds(named.out, "changed: g/full/b.jpg")) << named.out;
    EXPECT_EQ(OnSite("g/full/b.jpg"), "picture bytes of b.jpg") << "a dry run sends nothing";

    const ProcessResult changed = Publish({});
    ASSERT_EQ(changed.exit_code, 0) << changed.err;
    EXPECT_TRUE(Holds(changed.out, "1 changed")) << changed.out;
    EXPECT_EQ(OnSite("g/full/b.jpg"), "a new picture of b");
}

TEST_F(PublishToolTest, DeleteRemovesOnlyFilesThisProgramPublished) {
    ASSERT_EQ(Publish({"--accept-host-key", server_.host_key_fingerprint()}).exit_code, 0);
    // A file someone else put beside ours.
    {
        const std::string other = site_ + "/g/full/other.jpg";
        // Opening for writing and closing at once leaves an empty file, which the program's record
        // does not know.
        FILE* file = std::fopen(other.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    // Picture and thumbnail go together, so the pictures that remain still have their thumbnails.
    std::filesystem::remove(local_.Child("full/c.jpg"));
    std::filesystem::remove(local_.Child("thumbs/c.jpg"));

    const ProcessResult kept = Publish({});
    ASSERT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_NE(OnSite("g/full/c.jpg"), "<none>") << "nothing is removed without --delete";

    const ProcessResult deleted = Publish({"--delete"});
    ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
    EXPECT_EQ(OnSite("g/full/c.jpg"), "<none>");
    EXPECT_EQ(OnSite("g/thumbs/c.jpg"), "<none>");
    EXPECT_EQ(OnSite("g/full/other.jpg"), "");
    EXPECT_EQ(OnSite("g/full/a.jpg"), "picture bytes of a.jpg");
}

TEST_F(PublishToolTest, TheCheckAsksEveryPublishedAddressAndNamesThoseThatDoNotAnswer) {
    const StaticWebServer web(site_);
    // The web server serves the same folder that the SFTP runs write to, so a published file can
    // be fetched at once. Setting the address also drops --no-check from the arguments.
    web_address_ = web.Url("/");
    const ProcessResult published =
        Publish({"--accept-host-key", server_.host_key_fingerprint(), "--page", "/g/index.html"});
    ASSERT_EQ(published.exit_code, 0) << published.err;
    // Three pictures, three thumbnails and the page make 7 addresses.
    EXPECT_TRUE(Holds(published.out, "7 of 7 addresses answer")) << published.out;
    EXPECT_TRUE(Holds(OnSite("g/index.html"), "<!DOCTYPE html>"));

    // Someone removes a thumbnail behind the program's back: the record still claims it, so
    // nothing is sent, but the check sees what a visitor would.
    std::filesystem::remove(site_ + "/g/thumbs/b.jpg");
    const ProcessResult checked = Publish({"--page", "/g/index.html"});
    EXPECT_EQ(checked.exit_code, 1) << checked.err;
    EXPECT_TRUE(Holds(checked.out, "6 of 7 addresses answer")) << checked.out;
    EXPECT_TRUE(Holds(checked.err, web.Url("/g/thumbs/b.jpg"))) << checked.err;
}

TEST_F(PublishToolTest, ARunKilledMidwayLeavesNoBrokenFileAndTheNextSendsOnlyTheRest) {
    // Twelve pictures of 1 MiB, sent at 2 MiB/s in all: the kill comes in the middle.
    std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg"};
    for (int i = 0; i < 12; ++i) {
        const std::string name = "big" + std::to_string(i) + ".jpg";
        // Each big picture is filled with a letter of its own, 'a' to 'l', so bytes that landed in
        // the wrong file would show as a difference.
        std::string bytes(std::size_t{1} << 20U, static_cast<char>('a' + i));
        local_.WriteFile("full/" + name, bytes);
        local_.WriteFile("thumbs/" + name, "thumb " + name);
        names.push_back(name);
    }
    // A dry run that accepts the host key records it without sending a picture. The background run
    // below passes no --accept-host-key and depends on this.
    ASSERT_EQ(Publish({"--accept-host-key", server_.host_key_fingerprint(), "--dry-run"}).exit_code,
              0);
    {
        BackgroundProcess run({Arguments({"--limit-rate", "2M"}), {}, "", local_.Child("run.log")});
        // The text "new" is part of the counts line. Waiting for it starts the three seconds at
        // the transfer and not at the login, so about 6 of the 12 MiB should be through when the
        // kill comes.
        ASSERT_TRUE(run.WaitForOutput("new", std::chrono::seconds(20))) << run.Output();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // If the run had already ended, the kill would hit nothing and the rest of the test would
        // prove nothing.
        ASSERT_TRUE(run.Running()) << run.Output();
        ::kill(run.pid(), SIGKILL);
    }
    std::size_t whole = 0;
    for (const std::string& name : names) {
        const std::string on_site = OnSite("g/full/" + name);
        // A picture that has not arrived is fine; one that stands under its final name with only
        // part of its bytes is not.
        if (on_site == "<none>") continue;
        EXPECT_EQ(on_site, ReadWholeFile(local_.Child("full/" + name))) << name << " is broken";
        ++whole;
    }
    EXPECT_GT(whole, 0U) << "the kill came before any file was whole";
    EXPECT_LT(whole, names.size()) << "the kill came after every picture was sent";
    // The small a.jpg is among the first names, yet its thumbnail must still be missing while
    // pictures are being sent.
    EXPECT_EQ(OnSite("g/thumbs/a.jpg"), "<none>") << "thumbnails went before the pictures";

    const ProcessResult rest = Publish({});
    ASSERT_EQ(rest.exit_code, 0) << rest.err;
    // No record was written by the killed run: the listed sizes show what arrived whole.
    EXPECT_TRUE(Holds(rest.out, "listed")) << rest.out;
    // The count covers pictures alone, which fits because no thumbnail had been sent. If the three
    // small and five big pictures arrived, whole is 8 and the text must hold "8 unchanged".
    EXPECT_TRUE(Holds(rest.out, std::to_string(whole) + " unchanged")) << rest.out;
    for (const std::string& name : names) {
        EXPECT_EQ(OnSite("g/full/" + name), ReadWholeFile(local_.Child("full/" + name))) << name;
    }
}

TEST_F(PublishToolTest, ABadAliasIsRefusedBeforeAnyConnection) {
    // One alias has no leading slash, one climbs out of its folder with "..", and one is a web
    // address instead of a path.
    for (const std::string alias : {"full/", "/g/../../etc/", "https://example.org"}) {
        SCOPED_TRACE(alias);
        const ProcessResult refused = Publish(
            {"--accept-host-key", server_.host_key_fingerprint(), "--picture-alias", alias});
        // Code 2 marks a wrong command line; an unknown host key gives 4, so the two refusals
        // cannot be mixed up.
        EXPECT_EQ(refused.exit_code, 2) << refused.err;
        EXPECT_TRUE(std::filesystem::is_empty(site_));
        EXPECT_FALSE(Holds(server_.Log(), "Accepted publickey")) << "no login happened";
    }
}

}  // namespace
}  // namespace vellumark
