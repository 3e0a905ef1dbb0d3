// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/x11_frame_extents.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vellumark {
namespace {

// xcb hands over each reply as a malloc'd block that the caller owns, so it must go back through
// free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

}  // namespace

std::optional<FrameExtents> AnnouncedFrameExtents(const QWindow& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null when Qt runs on another platform plugin, such as offscreen.
    if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
    xcb_connection_t* connection = x11->connection();

    static constexpr char kName[] = "_NET_FRAME_EXTENTS";
    // Only if it exists: a window manager that never announced a frame has not made the atom.
    const ReplyPointer<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::strlen(kName), kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;

    // Reads without deleting the property. The length counts 32-bit units, so at most 16 bytes
    // come back. With no error pointer passed, a failed request shows up only as a null reply.
    const ReplyPointer<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom->atom,
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // An unset property still yields a reply, with type None and format 0, so the null test alone
    // is not enough.
    if (!property || property->type != XCB_ATOM_CARDINAL || property->format != 32 ||
        xcb_get_property_value_length(property.get()) != 4 * sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    std::uint32_t sides[4];  // left, right, top, bottom
    std::memcpy(sides, xcb_get_property_value(property.get()), sizeof sides);
    // The property puts right before top: 1, 1, 24, 1 means a 24-pixel top edge.
    return FrameExtents{.left = static_cast<int>(sides[0]),
                        .right = static_cast<int>(sides[1]),
                        .top = static_cast<int>(sides[2]),
                        .bottom = static_cast<int>(sides[3])};
}

}  // namespace vellumark
