#pragma once
// The shared record of the game-data jobs (download, import, repair); its phase drives the main card.
#include "core/shared.h"

#include <cstdint>
#include <optional>
#include <string>

namespace launcher {

enum class GameDataPhaseKind { Idle, Downloading, Paused, Extracting, Repairing, Ready, Failed };

// Only Failed carries data: its error text.
struct GameDataPhase {
    GameDataPhaseKind kind = GameDataPhaseKind::Idle;
    std::string failure; // the error text, set only for Failed

    static GameDataPhase idle() { return {GameDataPhaseKind::Idle, {}}; }
    static GameDataPhase downloading() { return {GameDataPhaseKind::Downloading, {}}; }
    static GameDataPhase paused() { return {GameDataPhaseKind::Paused, {}}; }
    static GameDataPhase extracting() { return {GameDataPhaseKind::Extracting, {}}; }
    static GameDataPhase repairing() { return {GameDataPhaseKind::Repairing, {}}; }
    static GameDataPhase ready() { return {GameDataPhaseKind::Ready, {}}; }
    static GameDataPhase failed(std::string text) { return {GameDataPhaseKind::Failed, std::move(text)}; }

    bool is(GameDataPhaseKind k) const { return kind == k; }
    bool operator==(const GameDataPhase&) const = default;
};

const char* phase_name(GameDataPhaseKind kind);

// The size of the whole game archive before the download host has told us better.
inline constexpr std::uint64_t GAME_DATA_TOTAL_BYTES = 4548400000ULL;

// What a game-data job learned about the install on disk; the app takes it after the frame and
// writes it into the settings.
enum class InstallOutcome { Installed, MarkerRemoved };

struct GameDataState {
    std::string status;
    GameDataPhase phase;
    std::uint64_t done_bytes = 0;
    std::uint64_t total_bytes = GAME_DATA_TOTAL_BYTES;
    // False while the total is only the built-in guess (parts from an earlier run whose sizes were
    // never kept): the card then shows no percent rather than a wrong one.
    bool total_known = true;
    double speed_mb_s = 0.0;
    float progress = 0.0f;
    // An extraction took the installed marker away and has not put it back: the data on disk is no
    // longer a complete install, whatever the settings file remembers.
    bool installed_marker_removed = false;
    // Set when an extraction ended clean (Installed) or a job failed while the marker was gone.
    std::optional<InstallOutcome> install_outcome;
};

using SharedGameDataState = Shared<GameDataState>;

// The job ends Failed with `text`; while the installed marker is gone the data on disk is no complete
// install until an extraction ends clean again.
void record_failed(GameDataState& state, std::string text);

} // namespace launcher
