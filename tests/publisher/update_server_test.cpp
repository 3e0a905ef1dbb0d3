// End-to-end tests of vellumark-update-server: the real server process on a free loopback port,
// asked by the program's own update client.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/signed_installer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_server_process.h"
#include "update/client/file_destination.h"
#include "update/client/update_client.h"

namespace vellumark::update {
namespace {

using testing::HasSubstr;
using testing_support::SignedInstallerBytes;
using testing_support::TestPublisher;
using testing_support::UpdateServerProcess;
using vellumark::testing_support::ProcessResult;
using vellumark::testing_support::RunProcess;
using vellumark::testing_support::TempFolder;

constexpr const char* kLoopback = "127.0.0.1";

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A raw connection to the server, for what the real client never does.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Guard: a server that never closes fails the test instead of hanging it.
        timeval guard{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect to the server");
        }
    }
    ~RawConnection() { ::close(fd_); }

    void Send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Everything the server sends until it closes or resets the connection; "timed out" when
    // the guard runs out first.
    std::string ReceiveUntilClosed() {
        std::string received;
        char buffer[4096];
        while (true) {
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count == 0 || (count < 0 && errno == ECONNRESET)) return received;
            if (count < 0) return "timed out";
            received.append(buffer, static_cast<std::size_t>(count));
        }
    }

private:
    int fd_ = -1;
};

class UpdateServerTest : public testing::Test {
protected:
    UpdateServerTest() {
        folder_.WriteFile("build.txt", "7\n");
        installer_ = SignedInstallerBytes(std::string(100'000, 'x') + "end", publisher_.keys, 7);
        folder_.WriteFile("VellumarkSctiptCreatorInstall.exe", installer_);
    }

    UpdateClient Client(const UpdateServerProcess& server) const {
        UpdateClientSettings settings;
        settings.port = server.port();
        return UpdateClient(settings);
    }

    // Downloads the installer into `path`; returns the outcome.
    FileOutcome Download(const UpdateClient& client, const std::string& path) const {
        return client.FetchFile(
            kLoopback,
            [&path](std::int32_t) -> std::unique_ptr<Destination> {
                return FileDestination::Create(path);
            },
            nullptr, [](FileOutcome) {});
    }

    TestPublisher publisher_;
    TempFolder folder_;
    TempFolder downloads_;
    std::string installer_;
};

TEST_F(UpdateServerTest, ServesTheMessageLineByLine) {
    folder_.WriteFile("message.txt", "New release!\r\n\nSee the site.\n");
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    std::string message;
    EXPECT_EQ(
        Client(server).FetchMessage(
            kLoopback, "app", [&](MessageOutcome, const std::string& text) { message = text; }),
        MessageOutcome::kMessage);
    EXPECT_EQ(message, "New release!\r \rSee the site.\r");
}

TEST_F(UpdateServerTest, NoMessageFileGivesAnEmptyMessage) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    EXPECT_EQ(Client(server).FetchMessage(kLoopback, "app", [](MessageOutcome, auto&) {}),
              MessageOutcome::kEmpty);
}

TEST_F(UpdateServerTest, ServesTheBuildNumber) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    const UpdateClient client = Client(server);
    EXPECT_EQ(client.FetchBuild(kLoopback, "app", 6, [](BuildOutcome) {}),
              BuildOutcome::kUpdateAvailable);
    EXPECT_EQ(client.FetchBuild(kLoopback, "app", 7, [](BuildOutcome) {}), BuildOutcome::kNoUpdate);
}

TEST_F(UpdateServerTest, DownloadMatchesTheInstallerBytes) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    const std::string path = downloads_.Child("installer");
    EXPECT_EQ(Download(Client(server), path), FileOutcome::kDownloaded);
    EXPECT_EQ(ReadWhole(path), installer_);
    EXPECT_TRUE(server.WaitForLog("GETFILE VellumarkSctiptCreatorInstall.exe -> installer"))
        << server.Log();
}

TEST_F(UpdateServerTest, NoInstallerGivesNoSize) {
    const TempFolder bare;
    bare.WriteFile("build.txt", "7");
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, bare.path());
    EXPECT_EQ(Download(Client(server), downloads_.Child("installer")), FileOutcome::kNoSize);
}

TEST_F(UpdateServerTest, UnknownGreetingIsRefused) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    RawConnection connection(server.port());
    connection.Send("Hello\r\nGETBUILD\r\napp\r\n");
    EXPECT_EQ(connection.ReceiveUntilClosed(), "ERR\n");
}

TEST_F(UpdateServerTest, ServesSeveralClientsAtOnceWhileAnotherIdles) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    // Served one at a time, the downloads would wait behind this silent client for longer than
    // the client's five-second read time-out, and fail.
    RawConnection idle(server.port());
    const UpdateClient client = Client(server);
    std::vector<std::future<FileOutcome>> downloads;
    for (int index = 0; index < 6; ++index) {
        const std::string path = downloads_.Child("installer" + std::to_string(index));
        downloads.push_back(std::async(std::launch::async,
                                       [this, &client, path] { return Download(client, path); }));
    }
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(downloads[index].get(), FileOutcome::kDownloaded);
        EXPECT_EQ(ReadWhole(downloads_.Child("installer" + std::to_string(index))), installer_);
    }
}

TEST_F(UpdateServerTest, OverLongRequestLineIsDroppedWithoutReply) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    RawConnection connection(server.port());
    connection.Send(std::string(10'000, 'A'));
    EXPECT_EQ(connection.ReceiveUntilClosed(), "");
    EXPECT_EQ(Client(server).FetchBuild(kLoopback, "app", 1, [](BuildOutcome) {}),
              BuildOutcome::kUpdateAvailable);
    EXPECT_TRUE(server.WaitForLog("request line too long")) << server.Log();
}

TEST_F(UpdateServerTest, IdleClientIsDropped) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path(),
                                     {"--idle-timeout-ms", "200"});
    RawConnection connection(server.port());
    connection.Send("VellumarkUpdate\r\n");
    EXPECT_EQ(connection.ReceiveUntilClosed(), "");
    EXPECT_TRUE(server.WaitForLog("client idle, dropped")) << server.Log();
}

// Release folders the server must refuse to serve, and the reason it gives.
struct RefusedFolder {
    std::string name;
    std::function<void(const TempFolder&, const TestPublisher&)> make;
    std::vector<std::string> options;
    std::string reason;
};

class RefusedFolderTest : public testing::TestWithParam<RefusedFolder> {};

TEST_P(RefusedFolderTest, ExitsWithTheReason) {
    const TempFolder folder;
    const TestPublisher publisher;
    GetParam().make(folder, publisher);
    std::vector<std::string> argv = {VELLUMARK_UPDATE_SERVER, "--port", "0"};
    // An option value "FOLDER/name" names a file in the release folder.
    for (const std::string& option : GetParam().options)
        argv.push_back(option.starts_with("FOLDER/") ? folder.Child(option.substr(7)) : option);
    argv.push_back(folder.path());
    const ProcessResult result = RunProcess(argv);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr(GetParam().reason));
}

const TestPublisher& OtherPublisher() {
    static const TestPublisher publisher;
    return publisher;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedFolderTest,
    testing::Values(
        RefusedFolder{"UnsignedInstaller",
                      [](const TempFolder& f, const TestPublisher&) {
                          f.WriteFile("build.txt", "3");
                          f.WriteFile("VellumarkSctiptCreatorInstall.exe", "plain");
                      },
                      {},
                      "not signed"},
        RefusedFolder{"SignedForAnotherBuild",
                      [](const TempFolder& f, const TestPublisher& p) {
                          f.WriteFile("build.txt", "3");
                          f.WriteFile("VellumarkSctiptCreatorInstall.exe",
                                      SignedInstallerBytes("x", p.keys, 2));
                      },
                      {},
                      "not as build 3"},
        RefusedFolder{"SignedWithAnotherKey",
                      [](const TempFolder& f, const TestPublisher& p) {
                          f.WriteFile("build.txt", "3");
                          f.WriteFile("VellumarkSctiptCreatorInstall.exe",
                                      SignedInstallerBytes("x", p.keys, 3));
                          f.WriteFile("other.pub",
                                      PublicKeyFileText(OtherPublisher().keys.public_key));
                      },
                      {"--pubkey", "FOLDER/other.pub"},
                      "does not trust"},
        RefusedFolder{
            "NoBuildFile", [](const TempFolder&, const TestPublisher&) {}, {}, "build.txt"},
        RefusedFolder{
            "BuildNotANumber",
            [](const TempFolder& f, const TestPublisher&) { f.WriteFile("build.txt", "seven"); },
            {},
            "build number"},
        RefusedFolder{"MessageLineTooLong",
                      [](const TempFolder& f, const TestPublisher&) {
                          f.WriteFile("build.txt", "3");
                          f.WriteFile("message.txt", std::string(20'000, 'm'));
                      },
                      {},
                      "longer than the client reads"}),
    [](const testing::TestParamInfo<RefusedFolder>& info) { return info.param.name; });

TEST_F(UpdateServerTest, ServesAnUnsignedInstallerOnlyWhenAllowed) {
    folder_.WriteFile("VellumarkSctiptCreatorInstall.exe", "unsigned bytes");
    EXPECT_THROW(UpdateServerProcess(VELLUMARK_UPDATE_SERVER, folder_.path()), std::runtime_error);
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path(), {"--allow-unsigned"});
    const std::string path = downloads_.Child("installer");
    EXPECT_EQ(Download(Client(server), path), FileOutcome::kDownloaded);
    EXPECT_EQ(ReadWhole(path), "unsigned bytes");
}

TEST_F(UpdateServerTest, VerifiesWithThePublishersKeyWhenGiven) {
    const std::string key =
        folder_.WriteFile("key.pub", PublicKeyFileText(publisher_.keys.public_key));
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path(), {"--pubkey", key});
    EXPECT_EQ(Client(server).FetchBuild(kLoopback, "app", 6, [](BuildOutcome) {}),
              BuildOutcome::kUpdateAvailable);
}

}  // namespace
}  // namespace vellumark::update
