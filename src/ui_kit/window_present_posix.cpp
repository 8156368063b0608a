/*
 * Builds a presenter for the GLX context that is current at the call, and gives an empty one at
 * the first check that fails. The returned function keeps that moment's display and drawable, so
 * it must not outlive them, and another window needs its own call.
 */
#include "ui_kit/window_present.h"

#include <GL/glx.h>

#include <string_view>

namespace launcher::ui_kit {

namespace {

// Compares whole space-separated names, as a substring search would also accept a longer name
// containing this one. A null list counts as empty.
bool has_extension(const char* list, std::string_view name) {
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

PartialPresent partial_presenter() {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return {}; // not GLX (e.g. Wayland)
    if (!has_extension(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer"))
        return {};
    using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
    // glXGetProcAddressARB may return a non-null pointer even for unsupported functions, so the
    // extension check has to come first.
    const auto copy = reinterpret_cast<CopySubBuffer>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (!copy) return {};
    return [display, drawable, copy](const PixelRect& r, int fb_height) {
        // GL's window origin is bottom-left; the copy flushes the GL first.
        copy(display, drawable, r.x0, fb_height - r.y1, r.width(), r.height());
    };
}

} // namespace launcher::ui_kit
