#pragma once
// Texts of the side bar that depend on state.

namespace launcher {

const char* side_net_tooltip(bool offline_mode);

} // namespace launcher
