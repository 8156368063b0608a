#pragma once
// The gift-code window: the catalogue by category with a search box, three quick grants, and for
// the selected preset a send-to-save button, a generate button and the plate of generated codes.
#include "codes/catalog.h"
#include "ui_kit/paint.h"

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// What the window keeps between frames (not saved).
struct CodesWindowState {
    std::string category = "Diamond Cubes"; // one of CODE_CATEGORIES
    std::string search;
    std::int32_t selected_preset_id = 7;
    std::uint32_t quantity = 1; // batch quantity
};

enum class CodesAction : std::uint8_t {
    Close,   // close button or a click outside the window
    Request, // a quick grant, SEND TO SAVE NOW or GENERATE MXL-CODE ONLY
    Copy,    // COPY CODE(S)
};

struct CodesClick {
    CodesAction action = CodesAction::Close;
    CodeRequest request;   // Request
    std::string clipboard; // Copy: the plate's codes, one per line, no newline at the end
    bool operator==(const CodesClick&) const = default;
};

// What one frame of the window shows, read from the state and the frame's copy of the catalogue.
struct CodesFrame {
    std::vector<const CodePreset*> shown; // the preset column, in catalogue order
    const CodePreset* selected = nullptr; // the generation panel's preset
    const char* list_note = nullptr;      // the line instead of an empty preset column
    const char* panel_note = nullptr;     // the line instead of the panel's preset
};

// The frame set-up. When the shown list is not empty and lacks the selected preset, its first entry
// becomes the selection; the selected preset is looked up in the whole catalogue.
CodesFrame codes_frame(CodesWindowState& state, const CodeCatalogState& catalog, CodesBusy busy);

// Where the window's frame lies over `panel`: every click inside it is the window's.
ui_kit::Rect codes_window_rect(ui_kit::Rect panel);

// Draws the window over `panel` into the current toolkit window (the caller's top layer) from this
// frame's copy of the catalogue, and returns the clicks of this frame in screen order. Choices that
// stay inside the window (category, preset, quantity, search) change `state` at once. `escape`: Esc
// was pressed for this window, which closes it as its close button does (a search box being typed
// in is emptied first).
std::vector<CodesClick> draw_codes_window(CodesWindowState& state, const CodeCatalogState& catalog,
                                          CodesBusy busy, ui_kit::Rect panel, float time,
                                          bool escape = false);

} // namespace launcher
