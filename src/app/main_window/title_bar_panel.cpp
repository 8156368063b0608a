// The title, the window buttons, the top-bar buttons and the drag strip under them.
#include "app/main_window/regions.h"
#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/icons.h"
#include "ui_kit/widgets.h"

#include <imgui.h>

#include <cmath>

namespace launcher::main_window {

namespace {

using namespace ui_kit;

// The row is 30 units high and ROW_CY is its middle; icons and labels are placed by ROW_CY, so the
// three values move together.
constexpr float ROW_TOP = 17.0f, ROW_BOTTOM = 47.0f, ROW_CY = 32.0f;
// Starts where the 56-unit side bar ends and runs under the window buttons and openers as well,
// which is why it may only take input after them.
constexpr Rect TITLE_DRAG{56, 0, PANEL_W, 68};
constexpr Rect TITLE_BAR_ACCENT{78, 17, 81.5f, 51};
constexpr float TITLE_X = 90.0f;
constexpr Rect WIN_CLOSE{PANEL_W - 43, ROW_TOP, PANEL_W - 13, ROW_BOTTOM};
constexpr Rect WIN_MIN{PANEL_W - 81, ROW_TOP, PANEL_W - 51, ROW_BOTTOM};
// Each window button is 30 units wide with 8 between neighbours: settings 1033 to 1063, minimise
// 1071 to 1101, close 1109 to 1139.
constexpr Rect WIN_SET{PANEL_W - 119, ROW_TOP, PANEL_W - 89, ROW_BOTTOM};
// Half the row height, which gives the openers fully round ends.
constexpr float PILL_RADIUS = 15.0f;

void gear_icon(ImDrawList* dl, float x, float y, ImU32 colour) {
    dl->AddCircle(ImVec2(x, y), 5.2f, colour, 0, 1.7f);
    dl->AddCircleFilled(ImVec2(x, y), 2.0f, colour);
    // Eight teeth, one every 45 degrees (0.785398 is a quarter of pi), each a short line from
    // radius 5.8, just outside the ring, to radius 8.
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.785398f;
        const float c = std::cos(a), s = std::sin(a);
        dl->AddLine(ImVec2(x + 5.8f * c, y + 5.8f * s), ImVec2(x + 8 * c, y + 8 * s), colour, 1.8f);
    }
}

void cloud_icon(ImDrawList* dl, float x, float y, ImU32 colour) {
    dl->AddRectFilled(ImVec2(x - 7, y), ImVec2(x + 7, y + 4.5f), colour, 2.2f);
    dl->AddCircleFilled(ImVec2(x - 3.6f, y + 0.5f), 3.0f, colour);
    dl->AddCircleFilled(ImVec2(x + 0.6f, y - 1.6f), 4.2f, colour);
    dl->AddCircleFilled(ImVec2(x + 4.4f, y + 1.0f), 2.8f, colour);
}

constexpr float OPENER_GAP = 12.0f;
// At x 1024, 9 units left of the settings button's edge at 1033. Moving WIN_SET means moving this
// too.
constexpr float OPENERS_RIGHT = PANEL_W - 128;

} // namespace

void draw_title_bar(const MainView& f, const MainSink& out) {
    ImDrawList* dl = f.dl;
    // Title.
    dl->AddRectFilled(TITLE_BAR_ACCENT.min(), TITLE_BAR_ACCENT.max(), TEAL, 2.0f);
    text_left(dl, TITLE_X, 23, "ORVEL SAGA", font(Family::Semi, 11), TEAL);
    text_left(dl, TITLE_X, 42, "ASHEN CROWN : MIXAL", font(Family::Display, 21), ICE);

    // Window buttons.
    if (close_button(WIN_CLOSE, "win_close")) out(ShellClick{ShellAction::CloseWindow});

    RoundButton b = round_button(WIN_MIN, "win_min", "Minimize");
    dl->AddLine(ImVec2(WIN_MIN.cx() - 5.5f, 33), ImVec2(WIN_MIN.cx() + 5.5f, 33), b.icon, 1.8f);
    if (b.clicked) out(ShellClick{ShellAction::MinimiseWindow});

    b = round_button(WIN_SET, "win_set", "Settings & Background Video");
    gear_icon(dl, WIN_SET.cx(), WIN_SET.cy(), b.icon);
    // This click has the settings feature's own type, so it is performed by that feature and not
    // by the shell's switch.
    if (b.clicked) out(SettingsClick::Toggle);
}

void draw_top_bar(const MainView& f, const MainSink& out) {
    ImDrawList* dl = f.dl;
    ImFont* label_font = font(Family::Semi, 11.5f);
    for (const PlacedOpener& opener : f.openers) {
        const Rect& r = opener.rect;
        const HoverResponse hr = hover_anim(r, opener.look.id);
        describe_control(opener.look.label);
        const float h = hr.t;
        // Hover raises the fill's alpha from 165 to 230 at h = 1, and the outline's from 65 to
        // 230. The icon and label colour does not blend but switches once h passes 0.3.
        dl->AddRectFilled(r.min(), r.max(), rgba(14, 20, 36, fade(165 + 65 * h)), PILL_RADIUS);
        dl->AddRect(r.min(), r.max(), with_alpha_f(opener.look.accent, 65 + 165 * h), PILL_RADIUS, 0, 1.0f);
        const ImU32 colour = h > 0.3f ? MINT : ICE;
        const float ix = r.x0 + 18;
        switch (opener.look.icon) {
        case OpenerIcon::Diamond:
            diamond(dl, ix, ROW_CY, 5.5f, CLEAR, 1.5f, colour);
            break;
        case OpenerIcon::Crosshair:
            crosshair(dl, ix, ROW_CY, colour);
            break;
        case OpenerIcon::Cloud:
            cloud_icon(dl, ix, ROW_CY, colour);
            break;
        }
        text_left(dl, r.x0 + 33, ROW_CY, opener.look.label, label_font, colour);
        // Sends the click stored with the opener, so this loop need not know whether it toggles a
        // modal window or opens a link.
        if (hr.response.clicked) out(opener.click);
    }
}

std::vector<PlacedOpener> place_openers(const std::vector<std::pair<Opener, Click>>& openers) {
    std::vector<PlacedOpener> placed;
    float right = OPENERS_RIGHT;
    // Walks backwards because the last opener stands furthest right. With CLOUD SAVES last, 124
    // wide, it takes x 900 to 1024 and the next one ends at 888.
    for (auto it = openers.rbegin(); it != openers.rend(); ++it) {
        const Rect r{right - it->first.width, ROW_TOP, right, ROW_BOTTOM};
        // Inserting at the front restores the given order, left to right; live_button_strip relies
        // on the first element being the leftmost.
        placed.insert(placed.begin(), PlacedOpener{it->first, it->second, r});
        right = r.x0 - OPENER_GAP;
    }
    return placed;
}

Rect live_button_strip(const std::vector<PlacedOpener>& openers) {
    // With no openers the strip shrinks to the settings button. Its right edge is WIN_SET's in
    // either case, so minimise and close lie outside it.
    const float left = openers.empty() ? WIN_SET.x0 : openers.front().rect.x0;
    return {left, ROW_TOP, WIN_SET.x1, ROW_BOTTOM};
}

void draw_title_drag(const MainView&, const MainSink& out) {
    // The press arms the move; it starts once the pointer goes a few pixels with the button held.
    const Interaction in = interact(TITLE_DRAG, "title_drag");
    // Reacts to the press and not to a finished click, since the move has to begin while the
    // button is still held.
    if (in.pressed) out(ShellClick{ShellAction::StartWindowMove});
}

} // namespace launcher::main_window
