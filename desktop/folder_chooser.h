// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the folder chooser opens.

#include <string>
#include <string_view>

namespace vellumark {

// The folder the chooser shows, and the entry in it that is selected (empty: none).
struct ChooserStart {
    std::string open_in;
    std::string selected;

    bool operator==(const ChooserStart&) const = default;
};

// For an existing folder `folder`: its parent, with the folder itself selected, so the chooser
// shows where it is and OK chooses it again ("/pics/2024/" opens "/pics" at "2024"). The root
// has no parent and opens as itself; a relative name opens in the current folder (".").
ChooserStart ChooserStartFor(std::string_view folder);

}  // namespace vellumark
