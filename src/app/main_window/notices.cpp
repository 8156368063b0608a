/*
 * Keeps one notice with an end time, and a list of started openers whose failure becomes that
 * notice. The functions must be given times from the same clock, and check_openers has to run
 * again and again, because only there are late failures noticed and ended processes dropped.
 */
#include "app/main_window/main_window.h"

#include "processes/links.h"

#include <utility>

namespace launcher {

void show_notice(MainWindowState& state, std::string text, float now, float until) {
    // `until` comes in as a duration and is stored as a clock time: 8 seconds at clock 100 ends at
    // 108.
    const float end = until == MainWindowState::NOTICE_UNTIL_NEXT_START ? until : now + until;
    state.notice = MainWindowState::Notice{std::move(text), end};
}

std::optional<std::string> current_notice(const MainWindowState& state, float now) {
    if (!state.notice || now >= state.notice->until) return std::nullopt;
    return state.notice->text;
}

void watch_opener(MainWindowState& state, const Result<platform::ChildProcess>& opener,
                  const std::string& what, float now) {
    if (!opener) {
        show_notice(state, what + ": " + opener.error(), now);
        return;
    }
    state.openers.push_back({*opener, what});
}

void check_openers(MainWindowState& state, float now) {
    std::erase_if(state.openers, [&](const MainWindowState::WatchedOpener& o) {
        // Failure is tested before the running check, which would otherwise drop a failed opener
        // without a word.
        if (opener_failed(o.child)) {
            show_notice(state, o.what + " (no browser or file manager answered)", now);
            return true;
        }
        return !o.child.running();
    });
}

} // namespace launcher
