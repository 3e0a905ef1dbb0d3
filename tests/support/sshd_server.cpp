// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/sshd_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill, not in <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/run_process.h"

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellumark::testing_support {
namespace {

// Runs sshd as a child process for tests and makes the keys it accepts or refuses. The constructor
// makes the host and client keys, reads the host fingerprint and then calls Start, with a new
// attempt when a port was taken. Start writes the configuration, spawns the server and watches its
// log, which is the one sign of success it goes by. Keys, configuration and log all lie in
// folder_, and keys authorized later need no restart, because sshd reads the authorized keys at
// each login.
constexpr auto kStartDeadline = std::chrono::seconds(15);
constexpr auto kStopDeadline = std::chrono::seconds(5);
constexpr int kPortAttempts = 5;

std::string CurrentUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry == nullptr) throw std::runtime_error("the current user has no name");
    return entry->pw_name;
}

// ssh-keygen asks before it replaces a key file, so each call needs a path that is not in use yet.
void MakeKeyPair(const std::string& type, const std::string& path) {
    std::vector<std::string> argv = {"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", "", "-C",
                                     "vellumark test",      "-f", path};
    // Ed25519 keys have one fixed size, so only RSA is given a length.
    if (type == "rsa") {
        argv.emplace_back("-b");
        argv.emplace_back("2048");
    }
    const ProcessResult made = RunProcess(argv, std::chrono::seconds(30));
    if (made.exit_code != 0) throw std::runtime_error("ssh-keygen failed: " + made.err);
}

void AppendLine(const std::string& path, const std::string& line) {
    std::ofstream file(path, std::ios::app);
    file << line;
    // A public key file normally ends with a newline already; one is added only where it is
    // missing, so that the next key starts on its own line. An empty line writes nothing.
    if (!line.empty() && line.back() != '\n') file << '\n';
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

SshdServer::SshdServer() : user_(CurrentUser()) {
    // The privilege separation folder sshd insists on when it runs as root.
    if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
    // The host key must exist before Start, because sshd refuses to run without one.
    MakeKeyPair("ed25519", folder_.Child("host_ed25519"));
    MakeKeyPair("ed25519", folder_.Child("client_ed25519"));
    AppendLine(folder_.Child("authorized_keys"), ReadWholeFile(client_key() + ".pub").value_or(""));

    const ProcessResult listed =
        RunProcess({"/usr/bin/ssh-keygen", "-l", "-f", folder_.Child("host_ed25519.pub")},
                   std::chrono::seconds(30));
    // "256 SHA256:<base64> comment (ED25519)"
    const std::size_t start = listed.out.find("SHA256:");
    if (listed.exit_code != 0 || start == std::string::npos) {
        throw std::runtime_error("ssh-keygen -l failed: " + listed.err);
    }
    // Cuts from "SHA256:" up to the next space. In "256 SHA256:abc vellumark test (ED25519)" start
    // is 4 and the space is at 14, which leaves the 10 characters "SHA256:abc".
    host_fingerprint_ = listed.out.substr(start, listed.out.find(' ', start) - start);

    // Start returns false just for a port that was taken, and that alone is worth another attempt.
    // Its other failures throw and end the constructor at once.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (Start()) return;
    }
    throw std::runtime_error("sshd found no free port; its log:\n" + Log());
}

SshdServer::~SshdServer() {
    Stop();
}

bool SshdServer::Start() {
    {
        // A port the kernel hands out; sshd binds it a moment later (another process may take
        // it meanwhile: then Start is tried again).
        const int probe = BindLoopback(LoopbackFamily::kIPv4, port_);
        ::close(probe);
    }
    const std::string config = folder_.Child("sshd_config");
    // The unnamed stream is closed at the end of this statement, so the file is fully written
    // before sshd is started on it.
    std::ofstream(config, std::ios::trunc)
        << "Port " << port_ << "\n"
        << "ListenAddress 127.0.0.1\n"
        << "HostKey " << folder_.Child("host_ed25519") << "\n"
        << "PidFile none\n"
        << "AuthorizedKeysFile " << folder_.Child("authorized_keys")
        << "\n"
        // The temporary folder is not laid out as a home folder: skip the ownership checks.
        << "StrictModes no\n"
        << "UsePAM no\n"
        << "PubkeyAuthentication yes\n"
        << "PasswordAuthentication yes\n"
        << "KbdInteractiveAuthentication no\n"
        << "PermitRootLogin prohibit-password\n"
        << "AllowUsers " << user_ << "\n"
        << "Subsystem sftp internal-sftp\n"
        << "LogLevel DEBUG1\n";
    const std::string log = folder_.Child("sshd.log");

    // sh sets the umask the files and folders are made with, then becomes sshd (same pid);
    // sshd needs its absolute path to re-execute itself for each connection.
    const std::vector<std::string> argv = {
        "/bin/sh", "-c", "umask 022; exec /usr/sbin/sshd -D -e -f \"$0\"", config};
    // The arguments need a const_cast because of posix_spawn's signature; it does not change the
    // strings. argv must outlive the call, since args only points into it.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC matters on a second attempt: a line "Address already in use" left by the first would
    // otherwise be taken for the new server's.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With -e sshd logs to standard error, so this is what brings its messages into the file that
    // Log() reads.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start /usr/sbin/sshd");

    // sshd writes this line once its socket listens, so a client can connect as soon as it shows.
    // The port in it ties the line to this attempt.
    const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(port_);
    const auto give_up = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < give_up) {
        const std::string so_far = Log();
        if (so_far.find(listening) != std::string::npos) return true;
        int status = 0;
        // With -D sshd stays in the process that was spawned, so the end of pid_ is the end of the
        // server. It is reaped here, and pid_ is cleared so that Stop does not signal it.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (so_far.find("Address already in use") != std::string::npos) return false;
            throw std::runtime_error("sshd stopped at once; its log:\n" + so_far);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Start runs inside the constructor, and a constructor that throws gets no destructor call, so
    // the child has to be stopped here.
    Stop();
    throw std::runtime_error("sshd did not listen within its deadline; its log:\n" + Log());
}

void SshdServer::Stop() {
    // Without this check kill would get -1 and signal every process the tests may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + kStopDeadline;
    int status = 0;
    // A failed waitpid counts as a child that still runs; the deadline limits that to five seconds
    // before SIGKILL.
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

std::string SshdServer::host_public_key() const {
    return ReadWholeFile(folder_.Child("host_ed25519.pub")).value_or("");
}

std::string SshdServer::MakeSiteFolder(const std::string& name) const {
    return folder_.MakeFolder(name);
}

// The key is added after those already there, so the client key and earlier extra keys go on
// working.
std::string SshdServer::AuthorizeNewKey(const std::string& type, const std::string& name) const {
    std::string key = folder_.Child(name);
    MakeKeyPair(type, key);
    AppendLine(folder_.Child("authorized_keys"), ReadWholeFile(key + ".pub").value_or(""));
    return key;
}

std::string SshdServer::StrangerPublicKey(const std::string& type) const {
    // The type is part of the file name, so an RSA stranger and an Ed25519 one do not collide.
    const std::string key = folder_.Child("stranger_" + type);
    MakeKeyPair(type, key);
    return ReadWholeFile(key + ".pub").value_or("");
}

std::string SshdServer::Log() const {
    // Reads the file afresh at each call, which is what lets Start poll it; a missing log gives
    // "".
    return ReadWholeFile(folder_.Child("sshd.log")).value_or("");
}

}  // namespace vellumark::testing_support
