// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/temporary_photo_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "bench/support/photo_names.h"

namespace vellumark::bench {
namespace {

// Fixed so that every run lists the same folder.
constexpr std::uint32_t kMixSeed = 7;

// Takes views so that nothing is allocated, and errno kept, before it is read.
[[noreturn]] void ThrowSystemError(std::string_view action, std::string_view path) {
    const int error = errno;
    throw std::runtime_error(std::string(action) + " " + std::string(path) + ": " +
                             std::strerror(error));
}

std::string TemporaryRoot() {
    const char* tmpdir = std::getenv("TMPDIR");
    return (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
}

// Closes the descriptor however the filling ends.
class OpenFolder {
public:
    OpenFolder(int parent_fd, const char* path)
        : fd_(openat(parent_fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) ThrowSystemError("cannot open", path);
    }
    ~OpenFolder() { close(fd_); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int Fd() const { return fd_; }

private:
    int fd_;
};

void CreateEmptyFile(int folder_fd, const std::string& name) {
    const int fd = openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) ThrowSystemError("cannot create", name);
    close(fd);
}

// What one file of the card is, chosen by a number from 0 to 99.
struct FileKind {
    int upper_bound;  // this kind covers the numbers below it not taken by an earlier kind
    std::string_view prefix;
    std::string_view extension;
    bool visible_jpeg;
};

constexpr std::array<FileKind, 10> kFileKinds = {{
    {66, "", ".jpg", true},
    {78, "", ".JPG", true},
    {86, "", ".jpeg", true},
    {89, "", ".JPEG", true},
    {92, "", ".CR2", false},
    {94, "", ".MOV", false},
    {96, "", ".png", false},
    {98, "", ".jpg.xmp", false},
    {99, "", ".txt", false},
    {100, "._", ".jpg", false},  // hidden: left out although it ends in ".jpg"
}};

const FileKind& KindFor(int number) {
    for (const FileKind& kind : kFileKinds) {
        if (number < kind.upper_bound) return kind;
    }
    return kFileKinds.back();
}

}  // namespace

TemporaryPhotoFolder::TemporaryPhotoFolder(std::size_t file_count) {
    std::string pattern = TemporaryRoot() + "/vellumark-find-files-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ThrowSystemError("cannot make", pattern);
    path_ = pattern;
    try {
        Fill(file_count);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        throw;
    }
}

TemporaryPhotoFolder::~TemporaryPhotoFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TemporaryPhotoFolder::Fill(std::size_t file_count) {
    const OpenFolder folder(AT_FDCWD, path_.c_str());
    std::mt19937 random(kMixSeed);
    std::uniform_int_distribution<int> number(0, 99);
    for (const std::string& stem : MakePhotoStems(file_count)) {
        const FileKind& kind = KindFor(number(random));
        CreateEmptyFile(folder.Fd(), std::string(kind.prefix) + stem + std::string(kind.extension));
        if (kind.visible_jpeg) ++visible_jpeg_count_;
    }
    // Subfolders are not listed, nor is anything inside them.
    for (const char* name : {"thumbs", "edited", "export", "Originals"}) {
        if (mkdirat(folder.Fd(), name, 0755) != 0) ThrowSystemError("cannot make", name);
        const OpenFolder subfolder(folder.Fd(), name);
        for (int i = 0; i < 5; ++i) {
            CreateEmptyFile(subfolder.Fd(), "IMG_000" + std::to_string(i) + ".jpg");
        }
    }
}

}  // namespace vellumark::bench
