#include "desktop/window_placement.h"

namespace vellumark {

WindowGeometry StoredGeometry(const InputValues& values) {
    WindowGeometry geometry;
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        if (kWindowInputs[i].kind == InputKind::kGeometry) {
            geometry.*kWindowInputs[i].side = values[i].number;
        }
    }
    return geometry;
}

void StoreGeometry(const WindowGeometry& geometry, InputValues& values) {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        if (kWindowInputs[i].kind == InputKind::kGeometry) {
            values[i].number = geometry.*kWindowInputs[i].side;
        }
    }
}

WindowPlacement PlacementFor(const WindowGeometry& outer, int frame_width, int frame_height) {
    return {.left = outer.left,
            .top = outer.top,
            .client_width = outer.width - frame_width,
            .client_height = outer.height - frame_height};
}

}  // namespace vellumark
