#pragma once
// The shared record of the game-data jobs (download, import, repair); its phase drives the main card.
#include "core/shared.h"

#include <cstdint>
#include <optional>
#include <string>

namespace launcher {

enum class JobPhaseKind { Idle, Downloading, Paused, Extracting, Repairing, Rebuilding, Ready, Failed };

// Only Failed carries data: its error text.
struct JobPhase {
    JobPhaseKind kind = JobPhaseKind::Idle;
    std::string failure; // the error text, set only for Failed

    static JobPhase idle() { return {JobPhaseKind::Idle, {}}; }
    static JobPhase downloading() { return {JobPhaseKind::Downloading, {}}; }
    static JobPhase paused() { return {JobPhaseKind::Paused, {}}; }
    static JobPhase extracting() { return {JobPhaseKind::Extracting, {}}; }
    static JobPhase repairing() { return {JobPhaseKind::Repairing, {}}; }
    static JobPhase rebuilding() { return {JobPhaseKind::Rebuilding, {}}; }
    static JobPhase ready() { return {JobPhaseKind::Ready, {}}; }
    static JobPhase failed(std::string text) { return {JobPhaseKind::Failed, std::move(text)}; }

    bool is(JobPhaseKind k) const { return kind == k; }
    bool operator==(const JobPhase&) const = default;
};

const char* phase_name(JobPhaseKind kind);

// The size of the whole game archive before the download host has told us better.
inline constexpr std::uint64_t GAME_DATA_TOTAL_BYTES = 4548400000ULL;

// What a game-data job learned about the install on disk; the app takes it after the frame and
// writes it into the settings.
enum class InstallOutcome { Installed, MarkerRemoved };

struct JobState {
    std::string status;
    JobPhase phase;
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

using SharedJobState = Shared<JobState>;

} // namespace launcher
