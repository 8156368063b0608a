#pragma once
// What a feature offers the main window besides its own drawing: entries of the "More Options &
// Repair" menu and the title bar's opener of its window. The main window lays them out; the feature
// only names them and the click each one leaves.
#include <cstdint>

namespace launcher {

template <class Click> struct MenuEntry {
    const char* label;
    Click click;
    bool warning = false; // drawn in gold
};

enum class OpenerIcon : std::uint8_t { Diamond, Crosshair, Cloud };

// A pill of the top bar: the title bar places the registered ones from right to left.
struct Opener {
    const char* id;    // the control's id, "top_codes"
    const char* label; // "GIFT CODES"
    OpenerIcon icon;
    std::uint32_t accent; // packed as the toolkit packs colours
    float width;
};

} // namespace launcher
