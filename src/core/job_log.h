#pragma once
// A job's start and end in the log: the start from its body, the end from the slot's on_done, read
// from the record the job left, so every way a job ends (done, paused, failed and why, an escaped
// exception included) gets its line.
#include "core/game_data_state.h"

#include <string_view>

namespace launcher {

void log_job_start(std::string_view job, std::string_view detail = {});
// A job whose record has a phase: failed with its reason, or the phase it ended in and its status.
void log_job_end(std::string_view job, const GameDataPhase& phase, std::string_view status);
// A job whose record has a status line only (calendar, gift codes).
void log_job_end(std::string_view job, std::string_view status, bool failed);

} // namespace launcher
