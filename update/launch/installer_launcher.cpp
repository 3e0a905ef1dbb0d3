// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/launch/installer_launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/file_descriptor.h"

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellumark::update {
namespace {

std::string TemporaryRoot() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder == '/' ? folder : "/tmp";
}

bool CopyAll(int from, int to) {
    std::vector<char> block(1 << 16);
    for (;;) {
        const ssize_t count = read(from, block.data(), block.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) return fsync(to) == 0;
        for (ssize_t done = 0; done < count;) {
            const ssize_t written =
                write(to, block.data() + done, static_cast<std::size_t>(count - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += written;
        }
    }
}

// Copies the regular file at `path` into a new folder under `root` that only this user can
// enter; returns the copy's path, or empty text.
std::string PrivateCopy(const std::string& path, const std::string& root) {
    if (path.empty() || path.find('\0') != std::string::npos) return {};
    const FileDescriptor source(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (source.get() < 0 || fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    std::string folder = root + "/vellumark-installer-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return {};  // mkdtemp makes it 0700
    std::string copy_path = folder + "/" + path.substr(path.rfind('/') + 1);
    const FileDescriptor copy(
        open(copy_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (copy.get() < 0 || !CopyAll(source.get(), copy.get())) {
        unlink(copy_path.c_str());
        rmdir(folder.c_str());
        return {};
    }
    return copy_path;
}

// Starts `program` in a session of its own and does not wait for it: a child forks the
// installer and ends at once, so no zombie is left behind and the installer outlives this
// program. True once the exec has succeeded.
bool StartDetached(const std::string& program) {
    // Everything the children need is made before fork: after it only async-signal-safe calls.
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        setsid();
        const pid_t installer = fork();
        if (installer == 0) {
            execve(program.c_str(), arguments, environ);
            const int error = errno;
            [[maybe_unused]] const ssize_t ignored = write(report[1], &error, sizeof error);
            _exit(127);
        }
        _exit(installer < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an error number arrives when it failed.
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace

std::string_view ToText(LaunchResult result) {
    switch (result) {
        case LaunchResult::kStarted:
            return "started";
        case LaunchResult::kRefused:
            return "refused";
        case LaunchResult::kCannotCopy:
            return "cannot copy";
        case LaunchResult::kCannotStart:
            return "cannot start";
    }
    return "unknown launch result";
}

InstallerLauncher::InstallerLauncher(std::string private_root)
    : private_root_(private_root.empty() ? TemporaryRoot() : std::move(private_root)) {}

bool InstallerLauncher::RemoveExisting(const std::string& path) const {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    return unlink(path.c_str()) == 0;
}

LaunchResult InstallerLauncher::StartChecked(const std::string& path,
                                             const InstallerCheck& check) const {
    const std::string copy = PrivateCopy(path, private_root_);
    if (copy.empty()) return LaunchResult::kCannotCopy;
    if (!check || !check(copy)) {
        unlink(copy.c_str());
        rmdir(copy.substr(0, copy.rfind('/')).c_str());
        return LaunchResult::kRefused;
    }
    return StartDetached(copy) ? LaunchResult::kStarted : LaunchResult::kCannotStart;
}

}  // namespace vellumark::update
