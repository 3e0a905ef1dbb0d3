// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vellumark::testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes out of scope.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Full path of `relative` inside the folder.
    std::string Child(std::string_view relative) const;
    // Writes a file (and no folders on the way); returns its full path.
    std::string WriteFile(std::string_view relative, std::string_view contents = "") const;
    // Makes a folder; returns its full path.
    std::string MakeFolder(std::string_view relative) const;

private:
    std::string path_;
};

}  // namespace vellumark::testing_support
