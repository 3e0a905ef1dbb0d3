// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/folder_chooser.h"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Checks how a folder's path is split into the place a chooser opens in and the name selected
// there, purely from the text.
TEST(FolderChooserTest, OpensInTheParentWithTheFolderSelected) {
    struct Row {
        const char* folder;
        ChooserStart start;
    };
    // Trailing slashes go first, so "/photos//" gives "/" and "photos". The root has no parent and
    // opens in itself; a bare name opens in ".". Bytes that aren't UTF-8 pass through unchanged.
    for (const Row& row : {
             Row{"/photos/2024", {.open_in = "/photos", .selected = "2024"}},
             Row{"/photos/2024/", {.open_in = "/photos", .selected = "2024"}},
             Row{"/photos//", {.open_in = "/", .selected = "photos"}},
             Row{"/photos", {.open_in = "/", .selected = "photos"}},
             Row{"/", {.open_in = "/", .selected = ""}},
             Row{"//", {.open_in = "/", .selected = ""}},
             Row{"thumbs", {.open_in = ".", .selected = "thumbs"}},
             Row{"web/thumbs", {.open_in = "web", .selected = "thumbs"}},
             Row{"/a b/caf\xe9", {.open_in = "/a b", .selected = "caf\xe9"}},
         }) {
        EXPECT_EQ(ChooserStartFor(row.folder), row.start) << row.folder;
    }
}

}  // namespace
}  // namespace vellumark
