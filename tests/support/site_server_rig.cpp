// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/site_server_rig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill, not in <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

#include "tests/support/loopback_listener.h"
#include "tests/support/run_process.h"
#include "tests/support/unprivileged.h"

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellumark::testing_support {

namespace {

// Prepares what a real server program needs in a test and runs it as a child process. The
// constructor makes the certificate, its pin and the site's folder inside the temporary folder;
// StartServer then spawns the program and polls its ports, and the destructor stops it before the
// temporary folder goes. When the tests run as root, the site's folders and files are handed over
// to the unprivileged account the server uses. pid_ ties starting and stopping together: -1 means
// there is no child to signal or wait for.
constexpr auto kStartDeadline = std::chrono::seconds(15);
constexpr auto kStopDeadline = std::chrono::seconds(10);

void RunOrThrow(const std::vector<std::string>& argv) {
    const ProcessResult result = RunProcess(argv, std::chrono::seconds(30));
    if (result.exit_code != 0)
        throw std::runtime_error(argv.front() + " failed: " + result.err + result.out);
}

// Probes with a full connect that is closed at once, so the server sees a connection that carries
// nothing. Any failure counts as not listening yet.
bool TakesConnections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Whether a server could bind 127.0.0.1:`port` now (as servers do, reusing one in TIME_WAIT).
bool CanBind(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The lowest port the kernel hands out to a socket bound to port 0.
int FirstEphemeralPort() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0;
    // The file holds the lowest and the highest port of the range; only the first number is read.
    if (!(range >> first)) return 32768;  // Linux's default
    return first;
}

}  // namespace

std::uint16_t FreeLoopbackPort() {
    // The port is free only until the server binds it, and a server of another test that binds
    // port 0 meanwhile may be handed it by the kernel: it then answers in our server's place
    // (a TLS client of ours met a plain one). Ports below the kernel's range are handed to
    // nobody; a port chosen here at random collides only with another test choosing the same.
    constexpr int kLowest = 10000;
    const int end = FirstEphemeralPort();
    // Asks for at least 1000 candidates so that a random choice seldom collides. With a range
    // starting at 32768 there are 22768 of them, 10000 to 32767; with one starting at 1024 the
    // difference is negative and the kernel chooses below.
    if (end - kLowest >= 1000) {
        std::mt19937 pick(std::random_device{}());
        // The distribution includes both bounds, hence end - 1: end itself already belongs to the
        // kernel's range.
        std::uniform_int_distribution<int> ports(kLowest, end - 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto port = static_cast<std::uint16_t>(ports(pick));
            if (CanBind(port)) return port;
        }
    }
    // Reached when the range leaves too little room or 100 picks were all taken. Port 0 lets the
    // kernel choose, and closing the socket frees the port for the server.
    std::uint16_t port = 0;
    ::close(BindLoopback(LoopbackFamily::kIPv4, port));
    return port;
}

// A file that cannot be opened leaves the stream with nothing to read, so both iterators are equal
// and the string is empty.
std::string ReadFileOrNothing(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Both paths are built from temp_, which therefore has to stay declared before them in the class.
SiteServerRig::SiteServerRig(std::string_view site_relative)
    : certificate_(temp_.Child("certificate.pem")), key_(temp_.Child("key.pem")) {
    // The server's user walks through the temporary folder to the site's folder.
    OpenToOthers(temp_.path());
    RunOrThrow({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                key_, "-out", certificate_, "-days", "2", "-subj", "/CN=vellumark-test-site",
                "-addext", "subjectAltName=IP:127.0.0.1"});
    // The pin as a user would work it out with the openssl command (as libcurl's manual says).
    const std::string pin_of_certificate =
        "openssl x509 -in \"$1\" -pubkey -noout | openssl pkey -pubin -outform der | "
        "openssl dgst -sha256 -binary | base64";
    // The word "pin" becomes $0 and the certificate's path $1, so the shell never parses the path
    // as part of the command.
    const ProcessResult pin = RunProcess({"/bin/sh", "-c", pin_of_certificate, "pin", certificate_},
                                         std::chrono::seconds(30));
    // The exit code is that of base64, the last command in the pipeline, so the length of the
    // output is checked too.
    if (pin.exit_code != 0 || pin.out.size() < 2)
        throw std::runtime_error("cannot work out the pin: " + pin.err);
    // A SHA-256 digest is 32 bytes, 44 characters in base64, and so fits on the one line kept
    // here.
    pin_ = "sha256//" + pin.out.substr(0, pin.out.find('\n'));

    std::string folder;
    std::size_t start = 0;
    // Makes one level at a time because Hand changes the owner of a single path only. "home/site"
    // gives "home" (end 4), then "home/site" (end 9), and start 10 ends the loop with the deepest
    // folder in `folder`.
    while (start < site_relative.size()) {
        std::size_t end = site_relative.find('/', start);
        if (end == std::string_view::npos) end = site_relative.size();
        folder = temp_.MakeFolder(site_relative.substr(0, end));
        Hand(folder);
        start = end + 1;
    }
    site_folder_ = folder;
}

SiteServerRig::~SiteServerRig() {
    // Comes first so that the server no longer changes the tree while it is walked. temp_ is a
    // member, so it is destroyed only after this body has finished.
    StopServer();
    // A folder a test made read-only would keep its files, and so the whole temporary folder,
    // from an owner who is not root.
    std::error_code ignored;
    // The error_code overloads keep the walk from throwing out of a destructor; an error in
    // stepping ends the loop.
    for (auto entry = std::filesystem::recursive_directory_iterator(site_folder_, ignored);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
        // The permissions are added before increment steps into the folder, so it can be opened by
        // then: 0555 becomes 0755. Links are left out because the change would land on their
        // target, which may lie outside the site.
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
}

void SiteServerRig::StopServer() {
    // Also protects the kill below: a pid of -1 would signal every process the tests may signal,
    // and 0 their own process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + kStopDeadline;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, and its pid once it has ended
    // and been reaped. After SIGKILL the wait blocks instead, so no zombie is left.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once reaped, the number may be given to another process, so it must not be signalled again.
    pid_ = -1;
}

uid_t SiteServerRig::ServerUserId() {
    return ::geteuid() == 0 ? kUnprivilegedId : ::geteuid();
}

gid_t SiteServerRig::ServerGroupId() {
    return ::geteuid() == 0 ? kUnprivilegedId : ::getegid();
}

std::string SiteServerRig::ServerUserName() {
    const passwd* user = ::getpwuid(ServerUserId());
    if (user == nullptr) throw std::runtime_error("the server's user has no name");
    // The record belongs to the C library and a later lookup may overwrite it; returning a
    // std::string copies the name out.
    return user->pw_name;
}

std::string SiteServerRig::ServerGroupName() {
    const group* found = ::getgrgid(ServerGroupId());
    if (found == nullptr) throw std::runtime_error("the server's group has no name");
    return found->gr_name;
}

// Does nothing unless the tests run as root: otherwise the server runs as the same user, who owns
// the files already.
void SiteServerRig::Hand(const std::string& path) const {
    if (::geteuid() == 0 && ::chown(path.c_str(), ServerUserId(), ServerGroupId()) != 0)
        throw std::runtime_error("cannot hand " + path + " to the server's user");
}

std::string SiteServerRig::MakeSiteFolder(std::string_view relative, bool writable) const {
    std::string path = site_folder_ + "/" + std::string(relative);
    // Missing parents are made as well, but only the last folder is handed over and given its
    // mode. Make a parent with its own call if the server has to write in it.
    std::filesystem::create_directories(path);
    Hand(path);
    // Set with chmod so that the umask has no say. With 0555 even the owner, the server's user,
    // cannot create or delete entries.
    if (::chmod(path.c_str(), writable ? 0755 : 0555) != 0)
        throw std::runtime_error("cannot set the mode of " + path);
    return path;
}

std::string SiteServerRig::WriteSiteFile(std::string_view relative,
                                         std::string_view contents) const {
    std::string path = site_folder_ + "/" + std::string(relative);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffer, so the check after it also catches a write that fails only then,
    // on a full disk for example.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
    Hand(path);
    return path;
}

void SiteServerRig::StartServer(const std::vector<std::string>& argv, std::string_view log_name,
                                const std::vector<std::uint16_t>& ports) {
    // posix_spawn takes pointers to non-const characters, so the arguments are copied. `owned`
    // must not change afterwards, as args points into its strings.
    std::vector<std::string> owned = argv;
    std::vector<char*> args;
    args.reserve(owned.size() + 1);
    for (std::string& arg : owned)
        args.push_back(arg.data());
    args.push_back(nullptr);
    const std::string log_path = temp_.Child(log_name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT, 0644);
    // The actions run in the order added: standard output has to be the log before standard error
    // is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // No search through PATH takes place, so argv's first entry has to be a path to the program.
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv.front());
    }
    // One deadline for all the ports together, not 15 seconds for each.
    const auto give_up = std::chrono::steady_clock::now() + kStartDeadline;
    for (const std::uint16_t port : ports) {
        while (!TakesConnections(port)) {
            int status = 0;
            // The child has ended and this call reaped it, so pid_ is cleared to keep StopServer
            // away from it. The program must stay in the foreground: one that forks and lets its
            // first process exit counts as ended here.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error(argv.front() +
                                         " ended at start: " + ReadFileOrNothing(log_path));
            }
            // pid_ is kept in this case, since the child still runs and the destructor has to stop
            // it.
            if (std::chrono::steady_clock::now() > give_up) {
                throw std::runtime_error(argv.front() + " does not listen on port " +
                                         std::to_string(port) + ": " + ReadFileOrNothing(log_path));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

}  // namespace vellumark::testing_support
