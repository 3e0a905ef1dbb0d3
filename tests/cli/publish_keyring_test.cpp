// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-publish with a password: given once from a file and kept in the desktop keyring
// (a real gnome-keyring-daemon on a session bus of the test's own), then taken from there,
// over FTPS to a real ProFTPD. The password is never written anywhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/secrets/private_session_bus.h"
#include "tests/support/file_contents.h"
#include "tests/support/ftps_publish_command.h"
#include "tests/support/proftpd_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using secrets::testing_support::KeyringDaemon;
using secrets::testing_support::PrivateSessionBus;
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

class PublishKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        local_.MakeFolder("full");
        local_.MakeFolder("thumbs");
        local_.MakeFolder("home");
        local_.WriteFile("full/a.jpg", "picture a");
        local_.WriteFile("thumbs/a.jpg", "thumb a");
        password_file_ = local_.WriteFile("password", std::string(SiteServerRig::kPassword) + "\n");
    }

    ProcessResult Publish(const std::vector<std::string>& extra) {
        return RunProcess(FtpsPublishCommand(VELLUMARK_PUBLISH_TOOL, server_, local_,
                                             {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()}, extra),
                          std::chrono::seconds(60));
    }

    // Every file the program may have written on this machine, read whole.
    std::vector<std::string> WrittenFiles() const {
        std::vector<std::string> found;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(local_.Child("home"))) {
            if (entry.is_regular_file()) found.push_back(entry.path().string());
        }
        return found;
    }

    PrivateSessionBus bus_;
    KeyringDaemon keyring_{bus_};
    ProftpdServer server_;
    TempFolder local_;
    std::string password_file_;
};

TEST_F(PublishKeyringTest, APasswordKeptInTheKeyringLogsInTheNextRunAndIsWrittenNowhereElse) {
    // No password from anywhere: the keyring holds none yet and there is no terminal to ask on.
    const ProcessResult without = Publish({});
    EXPECT_NE(without.exit_code, 0) << without.out;
    EXPECT_EQ(ReadWholeFile(server_.site_folder() + "/g/full/a.jpg"), std::nullopt);

    const ProcessResult first = Publish({"--password-file", password_file_, "--remember-password"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(ReadWholeFile(server_.site_folder() + "/g/full/a.jpg"), "picture a");

    local_.WriteFile("full/a.jpg", "picture a, edited");
    const ProcessResult second = Publish({});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_TRUE(Holds(second.out, "1 changed")) << second.out;
    EXPECT_EQ(ReadWholeFile(server_.site_folder() + "/g/full/a.jpg"), "picture a, edited");

    for (const ProcessResult* run : {&without, &first, &second}) {
        EXPECT_FALSE(Holds(run->out + run->err, SiteServerRig::kPassword));
    }
    const std::vector<std::string> written = WrittenFiles();
    EXPECT_FALSE(written.empty()) << "known hosts, hash cache: the run writes something";
    for (const std::string& path : written) {
        EXPECT_FALSE(Holds(ReadWholeFile(path).value_or(""), SiteServerRig::kPassword)) << path;
    }
}

}  // namespace
}  // namespace vellumark
