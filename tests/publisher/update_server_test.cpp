// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end tests of vellumark-update-server: the real server process on a free loopback port,
// asked by the program's own update client.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/server_command_line.h"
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

// A message file whose lines the client keeps in exactly kMaxMessageBytes, each line with a CR.
std::string MessageOfTheMostTheClientKeeps() {
    const std::string line(kMaxReplyLineBytes - 1, 'm');
    std::string text;
    for (std::size_t kept = 0; kept < kMaxMessageBytes; kept += line.size() + 1)
        text += line + "\n";
    return text;
}

// A connected socket to `address` (numeric IPv4 or IPv6) and `port`, with a receive buffer of
// about `receive_buffer` bytes when not 0; -1 when the connection is refused.
int ConnectTo(const std::string& address, std::uint16_t port, int receive_buffer = 0) {
    sockaddr_storage storage{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        size = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        size = sizeof *v6;
    } else {
        throw std::runtime_error("not an address: " + address);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Guard: a server that never closes fails the test instead of hanging it.
    timeval guard{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    if (receive_buffer != 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A raw connection to the server, for what the real client never does.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port, const std::string& address = kLoopback,
                           int receive_buffer = 0)
        : fd_(ConnectTo(address, port, receive_buffer)) {
        if (fd_ < 0) throw std::runtime_error("cannot connect to the server at " + address);
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void Send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // False once the server has closed the connection (or reset it).
    bool TrySend(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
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
    // Up to `most` bytes that have arrived, without waiting; 0 when none have.
    std::size_t ReceiveWaiting(std::size_t most) {
        std::string buffer(most, '\0');
        const ssize_t count = ::recv(fd_, buffer.data(), most, MSG_DONTWAIT);
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    // How the server ended the connection: all that was left to read, then an orderly end or a
    // reset.
    enum class Ending { kOrderly, kReset, kTimedOut };
    Ending ReadToTheEnd() {
        char buffer[65536];
        while (true) {
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count == 0) return Ending::kOrderly;
            if (count < 0) return errno == ECONNRESET ? Ending::kReset : Ending::kTimedOut;
        }
    }
    // The next `count` bytes, or fewer when the server closes or the guard runs out first.
    std::string Receive(std::size_t count) {
        std::string received(count, '\0');
        std::size_t filled = 0;
        while (filled < count) {
            const ssize_t got = ::recv(fd_, received.data() + filled, count - filled, 0);
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        received.resize(filled);
        return received;
    }
    // The connection's own port.
    std::uint16_t LocalPort() const {
        sockaddr_in own{};
        socklen_t size = sizeof own;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size);
        return ntohs(own.sin_port);
    }
    // True while the server keeps the connection open and has sent nothing on it.
    bool Untouched() {
        pollfd wait{fd_, POLLIN, 0};
        return ::poll(&wait, 1, 0) == 0;
    }

private:
    int fd_ = -1;
};

void PrintTo(RawConnection::Ending ending, std::ostream* out) {
    switch (ending) {
        case RawConnection::Ending::kOrderly:
            *out << "orderly end";
            return;
        case RawConnection::Ending::kReset:
            *out << "reset";
            return;
        case RawConnection::Ending::kTimedOut:
            *out << "still open";
            return;
    }
}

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

TEST_F(UpdateServerTest, ServesTheLongestMessageTheClientKeeps) {
    const std::string text = MessageOfTheMostTheClientKeeps();
    folder_.WriteFile("message.txt", text);
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    std::string message;
    EXPECT_EQ(
        Client(server).FetchMessage(
            kLoopback, "app", [&](MessageOutcome, const std::string& kept) { message = kept; }),
        MessageOutcome::kMessage);
    EXPECT_EQ(message.size(), kMaxMessageBytes);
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

// Request lines at the longest the server reads, and one byte beyond; the bound counts the CR.
struct RequestLineCase {
    std::string name;
    std::size_t argument_bytes;  // followed by CR LF
    std::string reply;           // "" when dropped unanswered
};

void PrintTo(const RequestLineCase& line, std::ostream* out) {
    *out << line.name;
}

class RequestLineTest : public testing::TestWithParam<RequestLineCase> {};

TEST_P(RequestLineTest, AnsweredUpToTheLongest) {
    const TempFolder folder;
    folder.WriteFile("build.txt", "7");
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder.path());
    RawConnection connection(server.port());
    connection.Send("VellumarkUpdate\r\nGETBUILD\r\n" +
                    std::string(GetParam().argument_bytes, 'a') + "\r\n");
    EXPECT_EQ(connection.ReceiveUntilClosed(), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RequestLineTest,
    testing::Values(RequestLineCase{"Longest", kMaxRequestLineBytes - 1, "YES\n7\n"},
                    RequestLineCase{"OneByteLonger", kMaxRequestLineBytes, ""}),
    [](const auto& info) { return info.param.name; });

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

void PrintTo(const RefusedFolder& folder, std::ostream* out) {
    *out << folder.name;
}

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
    // A server that starts after all would serve until killed.
    const ProcessResult result = RunProcess(argv, std::chrono::seconds(10));
    EXPECT_FALSE(result.timed_out) << "the server started";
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
        RefusedFolder{"MessageOneByteLongerThanTheClientKeeps",
                      [](const TempFolder& f, const TestPublisher&) {
                          f.WriteFile("build.txt", "3");
                          f.WriteFile("message.txt", "m" + MessageOfTheMostTheClientKeeps());
                      },
                      {},
                      "message is longer than the client reads"},
        RefusedFolder{"MessageLineTooLong",
                      [](const TempFolder& f, const TestPublisher&) {
                          f.WriteFile("build.txt", "3");
                          f.WriteFile("message.txt", std::string(20'000, 'm'));
                      },
                      {},
                      "longer than the client reads"}),
    [](const testing::TestParamInfo<RefusedFolder>& info) { return info.param.name; });

// A file of the release folder (or the key named by --pubkey) that is no regular file of a
// sensible size: the server must neither wait for a writer, nor read without end, nor take the
// memory, but refuse at once in one line that names the file.
enum class SpecialKind { kFifo, kLinkToDevZero, kFolder, kHugeSparseFile };

struct SpecialFileCase {
    std::string file;                  // its name in the release folder
    std::vector<std::string> options;  // "FOLDER/name" names a file in the release folder
};

std::string KindName(SpecialKind kind) {
    switch (kind) {
        case SpecialKind::kFifo:
            return "Fifo";
        case SpecialKind::kLinkToDevZero:
            return "LinkToDevZero";
        case SpecialKind::kFolder:
            return "Folder";
        case SpecialKind::kHugeSparseFile:
            return "HugeSparseFile";
    }
    return "?";
}

void PrintTo(const SpecialFileCase& special, std::ostream* out) {
    *out << special.file;
}

void PrintTo(SpecialKind kind, std::ostream* out) {
    *out << KindName(kind);
}

void MakeSpecial(const std::string& path, SpecialKind kind) {
    switch (kind) {
        case SpecialKind::kFifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case SpecialKind::kLinkToDevZero:
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
            break;
        case SpecialKind::kFolder:
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            break;
        case SpecialKind::kHugeSparseFile:
            // Beyond what any of them may hold, the protocol's 2 GiB installer included.
            std::ofstream{path};
            ASSERT_EQ(::truncate(path.c_str(), std::int64_t{16} << 30), 0);
            break;
    }
}

class SpecialFileTest : public testing::TestWithParam<std::tuple<SpecialFileCase, SpecialKind>> {};

TEST_P(SpecialFileTest, RefusedAtOnceInOneLine) {
    const auto& [special, kind] = GetParam();
    const TempFolder folder;
    folder.WriteFile("build.txt", "3");
    // Unsigned, so that the key, when one is named, is the only thing that stops the start.
    folder.WriteFile("VellumarkSctiptCreatorInstall.exe", "plain");
    ::unlink(folder.Child(special.file).c_str());
    MakeSpecial(folder.Child(special.file), kind);
    std::vector<std::string> argv = {VELLUMARK_UPDATE_SERVER, "--port", "0", "--allow-unsigned"};
    for (const std::string& option : special.options)
        argv.push_back(option.starts_with("FOLDER/") ? folder.Child(option.substr(7)) : option);
    argv.push_back(folder.path());

    const auto started = std::chrono::steady_clock::now();
    const ProcessResult result = RunProcess(argv, std::chrono::seconds(10));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.timed_out) << "the server hung on it";
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr(special.file));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_LT(took, std::chrono::seconds(3));
}

INSTANTIATE_TEST_SUITE_P(
    ReleaseFiles, SpecialFileTest,
    testing::Combine(testing::Values(SpecialFileCase{"build.txt", {}},
                                     SpecialFileCase{"message.txt", {}},
                                     SpecialFileCase{"VellumarkSctiptCreatorInstall.exe", {}},
                                     SpecialFileCase{"key.pub", {"--pubkey", "FOLDER/key.pub"}}),
                     testing::Values(SpecialKind::kFifo, SpecialKind::kLinkToDevZero,
                                     SpecialKind::kFolder, SpecialKind::kHugeSparseFile)),
    [](const auto& info) {
        std::string file = std::get<0>(info.param).file;
        file = file.substr(0, file.find('.'));
        return file + KindName(std::get<1>(info.param));
    });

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

// Connections that each send one byte of the greeting and then nothing: what a slow client, or
// one that means harm, does to hold the server's attention.
std::vector<std::unique_ptr<RawConnection>> HoldSlowConnections(std::uint16_t port, int count) {
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int index = 0; index < count; ++index) {
        held.push_back(std::make_unique<RawConnection>(port));
        held.back()->Send("V");
    }
    return held;
}

TEST_F(UpdateServerTest, SlowClientsDoNotHoldUpHonestOnes) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path());
    // More than any fixed number of conversations at once that the server might serve: the
    // honest clients below would wait behind them for longer than their five-second time-out.
    const auto held = HoldSlowConnections(server.port(), 200);
    const UpdateClient client = Client(server);
    std::vector<std::future<BuildOutcome>> checks;
    std::vector<std::future<FileOutcome>> downloads;
    for (int index = 0; index < 6; ++index) {
        checks.push_back(std::async(std::launch::async, [&client] {
            return client.FetchBuild(kLoopback, "app", 6, [](BuildOutcome) {});
        }));
        const std::string path = downloads_.Child("installer" + std::to_string(index));
        downloads.push_back(std::async(std::launch::async,
                                       [this, &client, path] { return Download(client, path); }));
    }
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(checks[index].get(), BuildOutcome::kUpdateAvailable);
        EXPECT_EQ(downloads[index].get(), FileOutcome::kDownloaded);
        EXPECT_EQ(ReadWhole(downloads_.Child("installer" + std::to_string(index))), installer_);
    }
    for (const auto& connection : held)
        EXPECT_TRUE(connection->Untouched());
}

TEST_F(UpdateServerTest, RequestTricklingInIsDroppedAtItsDeadline) {
    // Each pause is well within the idle time-out; the whole request is not.
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path(),
                                     {"--request-timeout-ms=300"});
    RawConnection connection(server.port());
    const std::string request = "VellumarkUpdate\r\nGETBUILD\r\napp\r\n";
    std::size_t sent = 0;
    while (sent < request.size() && connection.Untouched()) {
        ASSERT_TRUE(connection.TrySend(request.substr(sent++, 1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(sent, request.size()) << "the whole request got in";
    EXPECT_EQ(connection.ReceiveUntilClosed(), "");
    EXPECT_TRUE(server.WaitForLog("request not complete within 300 ms, dropped")) << server.Log();
}

// An installer too large to sit in the connection's buffers at once.
std::string LargeInstaller() {
    std::string bytes(std::size_t{24} * 1024 * 1024, '\0');
    for (std::size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>((at * 7919) >> 8);
    return bytes;
}

TEST_F(UpdateServerTest, ServesALargeInstallerAsItWasReadAtStart) {
    const std::string installer = LargeInstaller();
    const std::string on_disk = folder_.WriteFile("VellumarkSctiptCreatorInstall.exe", installer);
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path(), {"--allow-unsigned"});
    // The release is read once: what changes in the folder afterwards is not served.
    std::ofstream(on_disk, std::ios::binary | std::ios::trunc) << "changed";
    const UpdateClient client = Client(server);
    for (int index = 0; index < 2; ++index) {
        const std::string path = downloads_.Child("large" + std::to_string(index));
        EXPECT_EQ(Download(client, path), FileOutcome::kDownloaded);
        EXPECT_TRUE(ReadWhole(path) == installer) << "download " << index << " differs";
    }
}

const std::string kInstallerRequest =
    "VellumarkUpdate\r\nGETFILE\r\nVellumarkSctiptCreatorInstall.exe\r\n";

// Clients that take the installer steadily at a share of the least rate the server asks for, and
// how the server ends with them. A client just above the rate is served to the end; one below it,
// or one that reads nothing, is dropped with a reset, so that the kernel keeps nothing of the
// reply for it.
struct ReaderCase {
    std::string name;
    double share_of_least_rate;  // 0: reads nothing
    bool served;
};

void PrintTo(const ReaderCase& reader, std::ostream* out) {
    *out << reader.name;
}

class SteadyReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(SteadyReaderTest, ServedOrResetByItsRate) {
    constexpr double kLeastRate = 100'000;  // bytes per second
    // Larger than the server's send buffer and the client's receive buffer together, so that
    // the rate is the client's reading and not the buffers filling.
    const std::string installer(600'000, 'i');
    const TempFolder folder;
    folder.WriteFile("build.txt", "7");
    folder.WriteFile("VellumarkSctiptCreatorInstall.exe", installer);
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder.path(),
                                     {"--allow-unsigned", "--idle-timeout-ms", "1000", "--min-rate",
                                      std::to_string(static_cast<int>(kLeastRate))});
    RawConnection connection(server.port(), kLoopback, 8192);
    connection.Send(kInstallerRequest);

    const std::string dropped = "(client took it too slowly, dropped)";
    const double rate = GetParam().share_of_least_rate * kLeastRate;
    const auto started = std::chrono::steady_clock::now();
    const auto give_up = started + std::chrono::seconds(20);
    std::size_t received = 0;
    while (server.Log().find(dropped) == std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        const auto due = static_cast<std::size_t>(rate * elapsed.count());
        if (due > received) {
            const std::size_t got = connection.ReceiveWaiting(due - received);
            received += got;
            if (got == 0 && received > installer.size()) break;  // all of it, and the head
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const RawConnection::Ending ending = connection.ReadToTheEnd();
    const std::string log = server.Log();
    if (GetParam().served) {
        EXPECT_EQ(ending, RawConnection::Ending::kOrderly);
        EXPECT_TRUE(server.WaitForLog("installer of 600000 bytes\n")) << server.Log();
    } else {
        EXPECT_EQ(ending, RawConnection::Ending::kReset) << "a FIN after the rest was drained";
        EXPECT_THAT(log, HasSubstr("installer of 600000 bytes " + dropped));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SteadyReaderTest,
                         testing::Values(ReaderCase{"ReadsNothing", 0.0, false},
                                         ReaderCase{"BelowTheRate", 0.7, false},
                                         ReaderCase{"AboveTheRate", 1.4, true}),
                         [](const auto& info) { return info.param.name; });

// The bytes the server's socket of a connection from `client_port` to `server_port` (IPv4)
// holds unacknowledged, as the kernel lists them; nothing when there is no such socket.
std::optional<std::uint64_t> ServerSendQueue(std::uint16_t server_port, std::uint16_t client_port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        std::string queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto port_of = [](const std::string& address) {
            return std::stoul(address.substr(address.find(':') + 1), nullptr, 16);
        };
        if (port_of(local) == server_port && port_of(remote) == client_port) {
            return std::stoull(queues.substr(0, queues.find(':')), nullptr, 16);
        }
    }
    return std::nullopt;
}

TEST_F(UpdateServerTest, KernelHoldsLittleOfTheReplyForAClientThatReadsNothing) {
    folder_.WriteFile("VellumarkSctiptCreatorInstall.exe", LargeInstaller());
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path(), {"--allow-unsigned"});
    RawConnection connection(server.port(), kLoopback, 8192);
    connection.Send(kInstallerRequest);
    // Time for the server to hand over as much as the kernel takes: left to grow, a send buffer
    // takes megabytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::optional<std::uint64_t> queued =
        ServerSendQueue(server.port(), connection.LocalPort());
    ASSERT_TRUE(queued.has_value()) << "the server's socket is not listed";
    EXPECT_GT(*queued, 0u);
    EXPECT_LE(*queued, 512u * 1024);
}

TEST_F(UpdateServerTest, DownloadsBeyondTheMostWaitTheirTurnThenGetNoFile) {
    folder_.WriteFile("VellumarkSctiptCreatorInstall.exe", LargeInstaller());
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path(),
                                     {"--allow-unsigned", "--max-downloads", "2"});
    std::vector<std::unique_ptr<RawConnection>> holding;
    for (int index = 0; index < 2; ++index) {
        holding.push_back(std::make_unique<RawConnection>(server.port()));
        holding.back()->Send(kInstallerRequest);
    }
    RawConnection waiting(server.port());
    waiting.Send(kInstallerRequest);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(waiting.Untouched()) << "a third installer is being sent";
    // Other conversations are not held up.
    EXPECT_EQ(Client(server).FetchBuild(kLoopback, "app", 6, [](BuildOutcome) {}),
              BuildOutcome::kUpdateAvailable);

    // One download ends: the waiting one has its turn.
    holding.front().reset();
    const std::string size_line = "YES\n" + std::to_string(LargeInstaller().size()) + "\n";
    EXPECT_EQ(waiting.Receive(size_line.size()), size_line);

    // Both taken again: the real client, waiting longer than its turn may take, is told there is
    // no file for now, well before its own read time-out.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Download(Client(server), downloads_.Child("refused")), FileOutcome::kNoSize);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(server.WaitForLog("every download slot busy")) << server.Log();
}

TEST_F(UpdateServerTest, WhenFullTheLongestWaitingRequestMakesRoom) {
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder_.path(),
                                     {"--max-connections", "20"});
    const auto held = HoldSlowConnections(server.port(), 20);
    EXPECT_EQ(Client(server).FetchBuild(kLoopback, "app", 6, [](BuildOutcome) {}),
              BuildOutcome::kUpdateAvailable);
    EXPECT_EQ(held.front()->ReceiveUntilClosed(), "");
    EXPECT_TRUE(server.WaitForLog("dropped to make room for another client")) << server.Log();
    EXPECT_TRUE(held.back()->Untouched());
}

TEST_F(UpdateServerTest, HoldsMoreConnectionsThanTheDescriptorLimitItStartedWith) {
    rlimit ours{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
    constexpr int kHeld = 300;
    if (ours.rlim_max < 2 * kHeld + 64) GTEST_SKIP() << "the descriptor limit is too low here";
    ASSERT_LE(kHeld + 64, static_cast<int>(ours.rlim_cur)) << "this test needs room of its own";
    // The server inherits a low soft limit, as under a default shell or service.
    rlimit low = ours;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::unique_ptr<UpdateServerProcess> server;
    try {
        server = std::make_unique<UpdateServerProcess>(VELLUMARK_UPDATE_SERVER, folder_.path());
    } catch (...) {
        ::setrlimit(RLIMIT_NOFILE, &ours);
        throw;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &ours), 0);

    const auto held = HoldSlowConnections(server->port(), kHeld);
    EXPECT_EQ(Client(*server).FetchBuild(kLoopback, "app", 6, [](BuildOutcome) {}),
              BuildOutcome::kUpdateAvailable);
    int dropped = 0;
    for (const auto& connection : held)
        dropped += connection->Untouched() ? 0 : 1;
    EXPECT_EQ(dropped, 0) << server->Log();
}

TEST_F(UpdateServerTest, WhenOutOfDescriptorsTheLongestWaitingRequestMakesRoom) {
    // The server runs under a hard limit of 48 descriptors, which it cannot raise.
    const TempFolder wrapper_folder;
    const std::string wrapper =
        wrapper_folder.WriteFile("server", std::string("#!/bin/sh\nulimit -n 48 && exec ") +
                                               VELLUMARK_UPDATE_SERVER + " \"$@\"\n");
    ASSERT_EQ(::chmod(wrapper.c_str(), 0700), 0);
    const UpdateServerProcess server(wrapper, folder_.path());
    const auto held = HoldSlowConnections(server.port(), 60);
    EXPECT_EQ(Client(server).FetchBuild(kLoopback, "app", 6, [](BuildOutcome) {}),
              BuildOutcome::kUpdateAvailable);
    EXPECT_EQ(held.front()->ReceiveUntilClosed(), "");
    EXPECT_TRUE(server.WaitForLog("dropped to make room for another client")) << server.Log();
}

// The limits the server holds clients to when the command line names none: published in its
// help and the README, and what the client's own time-outs are made to fit.
TEST(ServerDefaults, LimitsAsPublished) {
    const std::vector<std::string_view> folder_only = {"release"};
    std::ostringstream out;
    std::ostringstream err;
    const ParsedServerCommandLine parsed = ParseServerCommandLine(folder_only, out, err);
    ASSERT_FALSE(parsed.exit_code.has_value()) << err.str();
    const ServerSettings& settings = parsed.line.settings;
    EXPECT_EQ(settings.limits.request_timeout, std::chrono::seconds(10));
    EXPECT_EQ(settings.limits.idle_timeout, std::chrono::seconds(10));
    EXPECT_EQ(settings.limits.min_reply_rate, 1024u);
    EXPECT_EQ(settings.max_connections, 0u);
    EXPECT_EQ(settings.max_downloads, 64u);
    EXPECT_EQ(settings.download_wait, std::chrono::seconds(3));
    EXPECT_EQ(settings.send_buffer_bytes, 128 * 1024);
    EXPECT_EQ(settings.port, kUpdatePort);
    // A download waiting its turn must hear from the server before the client takes it for
    // silence.
    EXPECT_LT(settings.download_wait, UpdateClientSettings{}.read_timeout);
}

// Each address set given to --bind, and the clients it serves.
struct BindCase {
    std::string name;
    std::vector<std::string> addresses;
    bool serves_ipv4;
    bool serves_ipv6;
};

void PrintTo(const BindCase& bind_case, std::ostream* out) {
    *out << bind_case.name;
}

class BindTest : public testing::TestWithParam<BindCase> {};

bool LoopbackHasIpv6() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The reply to a build request sent over a fresh connection; "refused" when none can be made.
std::string AskForBuild(const std::string& address, std::uint16_t port) {
    const int fd = ConnectTo(address, port);
    if (fd < 0) return "refused";
    ::close(fd);
    RawConnection connection(port, address);
    connection.Send("VellumarkUpdate\r\nGETBUILD\r\napp\r\n");
    return connection.ReceiveUntilClosed();
}

TEST_P(BindTest, ServesTheFamiliesOfItsAddresses) {
    if (!LoopbackHasIpv6()) GTEST_SKIP() << "no IPv6 loopback here";
    const TempFolder folder;
    folder.WriteFile("build.txt", "7");
    std::vector<std::string> options;
    for (const std::string& address : GetParam().addresses) {
        options.emplace_back("--bind");
        options.push_back(address);
    }
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, folder.path(), options);
    EXPECT_EQ(AskForBuild("127.0.0.1", server.port()),
              GetParam().serves_ipv4 ? "YES\n7\n" : "refused");
    EXPECT_EQ(AskForBuild("::1", server.port()), GetParam().serves_ipv6 ? "YES\n7\n" : "refused");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BindTest,
    testing::Values(BindCase{"AllOfBoth", {"::"}, true, true},
                    BindCase{"Ipv6LoopbackOnly", {"::1"}, false, true},
                    BindCase{"BothLoopbacks", {"127.0.0.1", "::1"}, true, true},
                    BindCase{"Ipv4Only", {"127.0.0.1"}, true, false}),
    [](const testing::TestParamInfo<BindCase>& info) { return info.param.name; });

// Command lines the server answers without serving anything.
struct CommandLineCase {
    std::string name;
    std::vector<std::string> arguments;  // "FOLDER" stands for a servable release folder
    int exit_code;
    std::string out;  // text that standard output holds
    std::string err;  // text that the one line on standard error holds; empty: no line
};

void PrintTo(const CommandLineCase& command_line, std::ostream* out) {
    *out << command_line.name;
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersAndExits) {
    const TempFolder folder;
    folder.WriteFile("build.txt", "7");
    std::vector<std::string> argv = {VELLUMARK_UPDATE_SERVER};
    for (const std::string& argument : GetParam().arguments)
        argv.push_back(argument == "FOLDER" ? folder.path() : argument);
    const ProcessResult result = RunProcess(argv);
    EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.err;
    EXPECT_THAT(result.out, HasSubstr(GetParam().out));
    if (GetParam().err.empty()) {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_THAT(result.err, HasSubstr(GetParam().err));
        EXPECT_THAT(result.err, HasSubstr("see --help"));
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, "--request-timeout-ms", ""},
        CommandLineCase{"Version", {"--version"}, 0, "vellumark-update-server 1.", ""},
        CommandLineCase{"UnknownOption", {"--bogus", "FOLDER"}, 2, "", "--bogus"},
        CommandLineCase{"PortOutOfRange", {"--port=70000", "FOLDER"}, 2, "", "--port"},
        CommandLineCase{
            "ValueMissing", {"FOLDER", "--idle-timeout-ms"}, 2, "", "--idle-timeout-ms"},
        CommandLineCase{
            "ZeroTimeout", {"--request-timeout-ms", "0", "FOLDER"}, 2, "", "--request-timeout-ms"},
        CommandLineCase{"NoFolder", {}, 2, "", "FOLDER"},
        CommandLineCase{"TwoFolders", {"FOLDER", "FOLDER"}, 2, "", "not expected"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vellumark::update
