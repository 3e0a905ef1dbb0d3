// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/temp_folder.h"

#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX mkdtemp, not in <cstdlib>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vellumark::testing_support {

// Makes a uniquely named folder for one test and deletes it with its contents on destruction. The
// other methods build full paths from the stored one, so nothing here changes the process's
// working folder.
TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vellumark-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, which is why the pattern is a writable string and becomes
    // the path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code form reports a failed removal without throwing, as a destructor must.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Child(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

std::string TempFolder::WriteFile(std::string_view relative, std::string_view contents) const {
    std::string path = Child(relative);
    std::ofstream file(path, std::ios::binary);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempFolder::MakeFolder(std::string_view relative) const {
    std::string path = Child(relative);
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace vellumark::testing_support
