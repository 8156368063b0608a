#pragma once
// How long operations run: each job is a plain function, and spawn_job only puts it on a detached
// thread. Jobs report through shared records and wake the window with a Repaint callback.
#include <atomic>
#include <functional>
#include <memory>

namespace launcher {

// Asks the GUI to draw a new frame soon; safe to call from any thread. May be empty (tests).
using Repaint = std::function<void()>;

inline void request_repaint(const Repaint& repaint) {
    if (repaint) repaint();
}

// The flag by which the main card asks the download job to pause.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag make_stop_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

// Starts `body` on a detached thread and returns at once. A thread the OS refuses stops the process
// with "failed to spawn thread": there is no sane way to go on without workers.
void spawn_job(std::function<void()> body);

// Work the window's start waits for (decoding, the font bake): on a thread at once, whatever holds
// the jobs, and without handing memory back at its end (the window does that once it has started).
void spawn_start_up_work(std::function<void()> body);

// Jobs spawned while the jobs are held wait to run until they are let go. The window holds them
// from its features' set-up to its first frame: on a small machine a job's first steps (loading a
// library, a TLS handshake, a video's first pictures) would take the cores that frame needs.
void hold_jobs();
void let_jobs_go();

} // namespace launcher
