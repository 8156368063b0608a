/*
 * Draws the release card and the APK card from the feature's state. The entry point at the end
 * takes one snapshot of the release feed, reads the installed version from the shown install and
 * passes both on to the card functions. These read the feature without changing it; what the user
 * asks for leaves through the click sink as an UpdatesClick. The layout is fixed rectangles given
 * as left, top, right, bottom, and later draw calls cover earlier ones, so the order within a card
 * matters.
 */
#include "updates/updates_panel.h"

#include "core/endpoints.h"
#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/widgets.h"
#include "updates/apk_card_model.h"
#include "updates/patch_notes_panel.h"

#include <imgui.h>

namespace launcher {

namespace {

using namespace ui_kit;

constexpr Rect RELEASE_CARD{80, 190, 384, 448};
// Inset by one unit from the card's left, top and right edges: x runs from 81 to 383 inside 80 to
// 384.
constexpr Rect BANNER{81, 191, 81 + RELEASE_BANNER_SIZE.width, 191 + RELEASE_BANNER_SIZE.height};
// Covers the last 42 units of the banner, down to its bottom edge at 329. These numbers don't
// follow RELEASE_BANNER_SIZE, so they must be changed along with it.
constexpr Rect BANNER_FADE{81, 287, 383, 329};
constexpr Rect VERSION_BADGE{91, 201, 195, 223};
constexpr Rect PATCH_NOTES{95, 335, 369, 436};
constexpr Rect APK_CARD{80, 462, 384, 596};
// The middle of both cards, (80 + 384) / 2.
constexpr float CARD_CX = 232.0f;
constexpr ImU32 CARD_BODY = IM_COL32(11, 15, 27, 255);

void draw_release_card(const UpdatesFeature& feature, const ReleaseFeedState& feed,
                       const std::string& installed_version, const ClickSink<UpdatesClick>& clicks) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Hover only: the card must not take clicks from the patch-notes panel inside it. The notes
    // scroll in a child window, which must not end the card's emphasis.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                         RELEASE_CARD.contains(ImGui::GetIO().MousePos);
    const float t = animate_bool(ImGui::GetID("c1_anim"), hovered, 0.2f);
    accent_card(dl, RELEASE_CARD, t, TEAL);

    // The art is optional, and a side of zero would give no aspect ratio to crop by. Without it
    // the fade, badge and notes are still drawn.
    if (const auto& banner = feature.banner; banner && banner->width > 0 && banner->height > 0) {
        const CoverCrop crop = cover_crop(static_cast<float>(banner->width),
                                          static_cast<float>(banner->height), BANNER.w(), BANNER.h());
        dl->AddImageRounded(banner->id, BANNER.min(), BANNER.max(), crop.uv0, crop.uv1, WHITE, 10.0f,
                            ImDrawFlags_RoundCornersTop);
    }
    vgrad_rect(dl, BANNER_FADE, CLEAR, with_alpha(CARD_BODY, 235));

    dl->AddRectFilled(VERSION_BADGE.min(), VERSION_BADGE.max(), IM_COL32(8, 12, 22, 220), 4.0f);
    dl->AddRect(VERSION_BADGE.min(), VERSION_BADGE.max(), with_alpha(TEAL, 130), 4.0f, 0, 1.0f);
    // 143 and 212 are the centre of VERSION_BADGE: (91 + 195) / 2 and (201 + 223) / 2.
    text_centred(dl, 143, 212, "MIXAL v" + installed_version, font(Family::Display, 11), TEAL);

    // The panel's result is the only source of clicks on this card.
    if (draw_patch_notes_panel(PATCH_NOTES.min(), PATCH_NOTES.max(), feed.latest_release, feed.release_error))
        clicks(UpdatesClick::OpenDownloadPage);
}

void draw_apk_card(const std::optional<std::string>& update, const std::string& installed_version,
                   const std::string& domain, const ClickSink<UpdatesClick>& clicks) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Interaction in = interact(APK_CARD, "card2_apk");
    if (in.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const float h = animate_bool(ImGui::GetID("c2_anim"), in.hovered, 0.18f);

    const ApkCardModel view = apk_card_model(update, installed_version, domain);
    describe_control(view.title);
    accent_card(dl, APK_CARD, h, view.update ? GOLD : PURPLE);
    ImFont* title = font(Family::Display, 15.5f);
    ImFont* note = font(Family::Proportional, 11);
    if (view.update) {
        text_centred(dl, CARD_CX, 504, view.title, title, GOLD);
        text_centred(dl, CARD_CX, 536, view.subtitle, font(Family::Semi, 11.5f), MUTED);
        text_centred(dl, CARD_CX, 556, view.note, note, TEAL);
    } else {
        // The colour switches once the hover animation passes 0.3 instead of blending; with an
        // update the title stays gold.
        text_centred(dl, CARD_CX, 504, view.title, title, h > 0.3f ? MINT : ICE);
        text_centred(dl, CARD_CX, 536, view.subtitle, font(Family::Semi, 12), PALE);
        text_centred(dl, CARD_CX, 558, view.note, note, MUTED);
    }
    if (in.clicked) clicks(UpdatesClick::ChooseApk);
}

} // namespace

void draw_main_window_part(const UpdatesFeature& feature, const FrameView&,
                           const ClickSink<UpdatesClick>& clicks) {
    // With no install to show, neither card is drawn.
    if (!feature.shown_install) return;
    const InstallContext& install = *feature.shown_install;
    // One copy of the feed per frame: the card and the update check read the same.
    const ReleaseFeedState feed = feature.release_feed.snapshot();
    const std::string& installed = install.config.installed_version;
    draw_release_card(feature, feed, installed, clicks);
    draw_apk_card(update_version(feed.latest_release, installed), installed, web_domain(install.endpoints),
                  clicks);
}

} // namespace launcher
