// SPDX-License-Identifier: GPL-3.0-or-later
// The window program takes publishing's engine from a module: every place that holds none is
// named, and the build's own module is found and matches the build.
#include "website/session/publish_engine_loader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vellumark::website {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(PublishEngineLoaderTest, PlacesWithoutAUsableModuleAreNamedAndTheBuildsOwnIsFound) {
    testing_support::TempFolder root;
    const std::string missing = root.Child("missing/vellumark-publish-engine.so");
    const std::string text = root.WriteFile("text.so", "not a shared object\n");
    const std::string foreign = "libm.so.6";  // a real shared object without the entry point

    const LoadedPublishEngine none = LoadPublishEngine({missing, text, foreign});
    EXPECT_EQ(none.table, nullptr);
    EXPECT_TRUE(none.path.empty());
    const std::vector<std::string> lines = Lines(none.problem);
    ASSERT_EQ(lines.size(), 3U) << none.problem;
    EXPECT_NE(lines[0].find(missing), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(text), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "libm.so.6: not a publish engine module");

    // The program's places end with the build tree's module, past the ones that hold none.
    const LoadedPublishEngine found = LoadPublishEngine(PublishEnginePlaces(root.Child("missing")));
    ASSERT_NE(found.table, nullptr) << found.problem;
    EXPECT_TRUE(found.problem.empty());
    EXPECT_EQ(found.table->layout, kPublishEngineLayout);
    EXPECT_NE(found.table->test_connection, nullptr);
    EXPECT_NE(found.table->publish_and_check, nullptr);
    EXPECT_NE(found.table->remove_known_host_keys, nullptr);
    EXPECT_NE(found.table->store_password, nullptr);
    EXPECT_NE(found.table->look_up_password, nullptr);
}

}  // namespace
}  // namespace vellumark::website
