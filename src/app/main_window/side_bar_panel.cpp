// The side bar with the logo and the community, web and online/offline buttons.
#include "app/main_window/regions.h"
#include "app/main_window/side_bar_model.h"
#include "ui_kit/colors.h"
#include "ui_kit/icons.h"
#include "ui_kit/widgets.h"

#include <imgui.h>

#include <cmath>

namespace launcher::main_window {

namespace {

using namespace ui_kit;

constexpr float BAR_W = 56.0f;
// Half of BAR_W, so the buttons sit in the middle of the strip. LOGO, 9 to 47, has the same
// centre; a new bar width means changing all three.
constexpr float BUTTON_X = 28.0f;
constexpr float BUTTON_SIZE = 34.0f;
constexpr Rect LOGO{9, 15, 47, 53};
constexpr ImU32 OFFLINE_CROSS = IM_COL32(255, 95, 95, 255);

void discord_icon(ImDrawList* dl, float x, float y, ImU32 colour) {
    const Rect badge = Rect::centred(x, y, 16, 11.5f);
    dl->AddRectFilled(badge.min(), badge.max(), IM_COL32(88, 101, 242, 42), 4.2f);
    dl->AddRect(badge.min(), badge.max(), colour, 4.2f, 0, 1.4f);
    dl->AddCircleFilled(ImVec2(x - 3.2f, y), 1.5f, colour);
    dl->AddCircleFilled(ImVec2(x + 3.2f, y), 1.5f, colour);
}

// A dot under two arcs; gold and struck through while offline.
void signal_icon(ImDrawList* dl, float x, float y, ImU32 colour, bool offline) {
    const ImU32 c = offline ? GOLD : colour;
    // The dot sits 4.5 below the centre and the outer arc has radius 9, so the arc's top lies 4.5
    // above it and the icon stays centred on y.
    const ImVec2 dot(x, y + 4.5f);
    dl->AddCircleFilled(dot, 1.8f, c);
    constexpr float PI = 3.14159265f;
    for (float r : {5.0f, 9.0f}) {
        // With y pointing down, negative angles point up: the arc covers about 101 degrees around
        // straight up. PathStroke then empties the path, so the next radius starts a separate arc.
        dl->PathArcTo(dot, r, -PI * 0.78f, -PI * 0.22f, 10);
        dl->PathStroke(c, 0, 1.6f);
    }
    // Drawn last so that the stroke lies over the dot and arcs.
    if (offline) dl->AddLine(ImVec2(x - 7, y + 7), ImVec2(x + 7, y - 7), OFFLINE_CROSS, 2.0f);
}

} // namespace

// Draws with the frame's records and only leaves clicks in `out`. They run after drawing has
// ended, so a toggled mode shows from the next frame on.
void draw_side_bar(const MainView& f, const MainSink& out) {
    ImDrawList* dl = f.dl;
    // Strip.
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(BAR_W, PANEL_H), IM_COL32(9, 12, 22, 225), PANEL_ROUNDING,
                      ImDrawFlags_RoundCornersLeft);
    dl->AddLine(ImVec2(BAR_W, 0), ImVec2(BAR_W, PANEL_H), with_alpha(TEAL, 42), 1.0f);
    // Logo.
    if (const auto& icon = f.app_icon) {
        // The 9-unit corner radius is shared with the outline on the next line; change both, or
        // the border leaves the picture's edge.
        dl->AddImageRounded(icon->id, LOGO.min(), LOGO.max(), ImVec2(0, 0), ImVec2(1, 1), WHITE, 9.0f);
        dl->AddRect(LOGO.min(), LOGO.max(), with_alpha(TEAL, 130), 9.0f, 0, 1.1f);
    } else {
        // Without an app icon the emblem takes the same centre, and the frame clock is passed
        // along with it.
        emblem(dl, LOGO.cx(), LOGO.cy(), f.t);
    }
    // Buttons.
    const std::string domain = f.web_domain;
    // The three centres are at y 532, 574 and 616. At 34 units a button, a pitch of 42 leaves gaps
    // of 8.
    auto place = [](float cy) { return Rect::centred(BUTTON_X, cy, BUTTON_SIZE, BUTTON_SIZE); };

    const Rect discord = place(PANEL_H - 116);
    RoundButton b = round_button(discord, "side_discord", "Join Discord Community");
    discord_icon(dl, discord.cx(), discord.cy(), b.icon);
    // `b` is reused for the next button, so its click and icon colour must be read before the next
    // round_button call.
    if (b.clicked) out(ShellClick{ShellAction::OpenInvite});

    const Rect web = place(PANEL_H - 74);
    b = round_button(web, "side_web", domain.c_str());
    crosshair(dl, web.cx(), web.cy(), b.icon);
    if (b.clicked) out(ShellClick{ShellAction::OpenWebsite});

    const Rect net = place(PANEL_H - 32);
    const bool offline = f.config.offline_mode;
    // Tooltip and icon take the same `offline` value, so they agree within a frame.
    b = round_button(net, "side_net", side_net_tooltip(offline));
    signal_icon(dl, net.cx(), net.cy(), b.icon, offline);
    if (b.clicked) out(ShellClick{ShellAction::ToggleOffline});
}

} // namespace launcher::main_window
