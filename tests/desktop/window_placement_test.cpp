#include "desktop/window_placement.h"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

TEST(WindowPlacementTest, TheFrameIsTakenOffTheStoredSize) {
    const WindowGeometry outer{.top = 100, .left = -20, .width = 554, .height = 650};
    EXPECT_EQ(
        PlacementFor(outer, 10, 38),
        (WindowPlacement{.left = -20, .top = 100, .client_width = 544, .client_height = 612}));
    // Before the window manager frames the window, the stored size is the client size.
    EXPECT_EQ(
        PlacementFor(outer, 0, 0),
        (WindowPlacement{.left = -20, .top = 100, .client_width = 554, .client_height = 650}));
}

TEST(WindowPlacementTest, GeometryGoesToTheGeometryInputsOnly) {
    InputValues values = InitialInputValues();
    const InputValues before = values;
    const WindowGeometry geometry{.top = 1, .left = 2, .width = 3, .height = 4};
    StoreGeometry(geometry, values);
    EXPECT_EQ(values[InputIndex("top")].number, 1);
    EXPECT_EQ(values[InputIndex("left")].number, 2);
    EXPECT_EQ(values[InputIndex("width")].number, 3);
    EXPECT_EQ(values[InputIndex("height")].number, 4);
    const WindowGeometry read = StoredGeometry(values);
    EXPECT_EQ(read.top, 1);
    EXPECT_EQ(read.left, 2);
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, 4);
    for (std::size_t i = InputIndex("thumb_folder"); i < values.size(); ++i) {
        EXPECT_EQ(values[i], before[i]) << kWindowInputs[i].key;
    }
}

}  // namespace
}  // namespace vellumark
