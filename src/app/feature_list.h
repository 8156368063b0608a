#pragma once
// The launcher's features, one list: the click type, the members of LauncherApp, their set-up, their
// parts of the main window, the options menu and the top bar's openers all come from it. A feature
// is its folder plus one entry here.
#include "calendar/calendar_feature.h"
#include "codes/codes_feature.h"
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "gamedata/game_data_panel.h"
#include "processes/game_launch_feature.h"
#include "settings/settings_window.h"
#include "ui_kit/frame_view.h"
#include "updates/updates_panel.h"
#include "video/video_feature.h"

#include <concepts>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <vector>

namespace launcher {

// Every feature: its click type, a set-up from the one context, a perform of its own clicks after
// the frame, and its entries of the options menu (often none).
template <class F>
concept Feature = std::default_initializable<F> &&
    requires(F& f, const F& cf, FeatureContext& ctx, const typename F::Click& click) {
    typename F::Click;
    f.set_up(ctx);
    f.perform(click, ctx);
    { cf.menu_entries() } -> std::same_as<std::vector<MenuEntry<typename F::Click>>>;
};

// What a feature's controls may leave: its own clicks, or (`Emits`, a variant) other features' too.
template <class F> struct EmitsOf { using type = typename F::Click; };
template <class F>
requires requires {
    typename F::Emits;
}
struct EmitsOf<F> {
    using type = typename F::Emits;
};
template <class F> using Emits = typename EmitsOf<F>::type;

// A feature with controls on the main window draws them from its own state, after the main card.
template <class F>
concept DrawsInMainWindow = requires(const F& f, const FrameView& frame, const ClickSink<Emits<F>>& sink) {
    draw_main_window_part(f, frame, sink);
};

// A modal window: drawn in a top layer of its own over the main window, one at a time, opened from
// the top bar; its perform says false when the click closes it.
template <class F>
concept ModalWindow = Feature<F> &&
    requires(F& f, FeatureContext& ctx, const FrameView& frame, const ClickSink<Emits<F>>& sink,
             const typename F::Click& click, ui_kit::Rect screen) {
    { F::LAYER } -> std::convertible_to<const char*>;
    { F::OPENER } -> std::convertible_to<Opener>;
    { F::window_rect(screen) } -> std::same_as<ui_kit::Rect>;
    f.open(ctx);
    f.draw_window(frame, sink);
    { f.perform(click, ctx) } -> std::same_as<bool>;
};

template <Feature... F> struct FeatureList {
    using Members = std::tuple<F...>;
    template <class Shell> using ClickOf = std::variant<Shell, typename F::Click...>;
};

// The order is the main window's: the menu lists the entries in it, the top bar the openers.
using Features = FeatureList<GameDataFeature,   // the main card's download, import line, repair
                             GameLaunchFeature, // START GAME
                             UpdatesFeature,    // release and APK cards
                             VideoFeature,      // the background
                             SettingsFeature,   // the settings window
                             CodesFeature,      // GIFT CODES
                             CalendarFeature>;  // BANNER CALENDAR

// The place of F in the list.
template <class F, class List = Features> struct FeatureIndex;
template <class F, class... All> struct FeatureIndex<F, FeatureList<All...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<F, All>...};
        for (std::size_t i = 0; i < sizeof...(All); ++i)
            if (same[i]) return i;
        return sizeof...(All);
    }();
    static_assert(value < sizeof...(All), "not a feature of the list");
};
template <class F> inline constexpr std::size_t FEATURE_INDEX = FeatureIndex<F>::value;

} // namespace launcher
