#include "ui_kit/window_present.h"

namespace launcher::ui_kit {

// WGL has no copy of part of the back buffer: frames go out by swapping.
PartialPresent partial_presenter() {
    return {};
}

} // namespace launcher::ui_kit
