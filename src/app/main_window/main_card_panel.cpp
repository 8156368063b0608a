// The main card: title, failure text, menu button and action button (the import line under it is
// the game data's).
#include "app/main_window/main_card_model.h"
#include "app/main_window/regions.h"
#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/widgets.h"

#include <imgui.h>

namespace launcher::main_window {

namespace {

using namespace ui_kit;

// The rect spans x 868 to 1122 and y 560 to 612. MENU_BUTTON ends at x 856, so 12 units separate
// the two, and both centre on y 586; move them together to keep that row.
constexpr Rect ACTION_BUTTON{PANEL_W - 284, PANEL_H - 88, PANEL_W - 30, PANEL_H - 36};

// There is no default case, so a compiler can warn when a new CardIcon is left out. The return
// after the switch covers a value that matches no enumerator.
ButtonIcon button_icon_of(CardIcon icon) {
    switch (icon) {
    case CardIcon::Download:
        return ButtonIcon::Download;
    case CardIcon::Pause:
        return ButtonIcon::Pause;
    case CardIcon::Play:
        return ButtonIcon::Play;
    case CardIcon::Spinner:
        return ButtonIcon::Spinner;
    }
    return ButtonIcon::Download;
}

void draw_menu_button(const MainView& f, const MainSink& out) {
    const RoundButton b = round_button(MENU_BUTTON, "cta_menu", "More Options & Repair");
    const float cx = MENU_BUTTON.cx(), cy = MENU_BUTTON.cy(), h = b.hover;
    // Hovering shortens the middle bar from the left and the bottom bar from the right, by 2 units
    // at h = 1, so each goes from 15 to 13 units wide while the top bar stays put.
    f.dl->AddLine(ImVec2(cx - 7.5f, cy - 5), ImVec2(cx + 7.5f, cy - 5), b.icon, 2.0f);
    f.dl->AddLine(ImVec2(cx - 7.5f + 2 * h, cy), ImVec2(cx + 7.5f, cy), b.icon, 2.0f);
    f.dl->AddLine(ImVec2(cx - 7.5f, cy + 5), ImVec2(cx + 7.5f - 2 * h, cy + 5), b.icon, 2.0f);
    if (b.clicked) out(ShellClick{ShellAction::ToggleMenu});
}

void draw_action_button(const MainView& f, const MainSink& out, const MainCardModel& view) {
    const ButtonLook look{view.gold, view.enabled, button_icon_of(view.icon)};
    bool clicked = false;
    if (view.hero) {
        // The button gets bare pointers into the strings of `view`, so the model has to outlive
        // this call. A null hover text means the model has none.
        clicked = hero_button(ACTION_BUTTON,
                              {view.label.c_str(), view.hover_label ? view.hover_label->c_str() : nullptr,
                               view.status_line.c_str()},
                              view.progress, f.t, look);
    } else {
        clicked =
            pill_button(ACTION_BUTTON, "hero_cta", view.label.c_str(), font(Family::Display, 17), f.t, look);
    }
    // The model carries no action while a job works, so a click reported then is dropped here,
    // whatever the button's enabled look.
    if (clicked && view.action) out(*view.action);
}

} // namespace

void draw_main_card(const MainView& f, const MainSink& out) {
    // Built once per frame from the view's records, so the failure line and the button below
    // describe the same state.
    const MainCardModel view = main_card_model(f.job, f.rebuild, f.card_notice, f.launching);
    text_right(f.dl, PANEL_W - 28, PANEL_H - 124, "VERDANCE IRON DAWN", font(Family::Display, 26), ICE);
    if (view.failure) {
        // On a backdrop of its own: red on a bright video frame is hard to read.
        ImFont* small = font(Family::Semi, 11);
        const ImVec2 size = text_size(*view.failure, small);
        // Taking off half the text height raises a taller message: at a height of 14 the y passed
        // is 648 - 96 - 7 = 545, above the button's top edge at 560.
        const Rect shown =
            status_line(f.dl, PANEL_W - 30, PANEL_H - 96 - size.y * 0.5f, *view.failure, small, ERROR_RED);
        watch_text("card_failure", shown, *view.failure);
    }
    draw_menu_button(f, out);
    draw_action_button(f, out, view);
}

} // namespace launcher::main_window
