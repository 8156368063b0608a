#pragma once
// One launcher per install root: two would write the same part files and the same settings file.
// The first start holds a lock file in the install root and listens on a loopback doorbell whose
// port and token it writes into that file; a later start rings it and steps aside.
#include "platform/instance_lock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace launcher {

class InstanceClaim {
  public:
    // Takes the install root's lock without waiting. `on_show_request` runs on a listener thread
    // whenever a later start asks this launcher to bring its window to the front.
    InstanceClaim(const std::filesystem::path& install_root, std::function<void()> on_show_request,
                  std::chrono::milliseconds ask_for = std::chrono::milliseconds(3000));

    // Another launcher holds this install root; it has been asked to show its window.
    bool another_launcher_runs() const { return lock_->state() == platform::FileLock::State::HeldByOther; }

  private:
    // In the install root; where no file can be made there (a read-only folder), in the system's
    // temporary folder under a name made from the root's path, so two launchers still never share it.
    std::unique_ptr<platform::FileLock> lock_;
    std::filesystem::path lock_file_;
    std::unique_ptr<platform::LoopbackDoorbell> doorbell_;
};

} // namespace launcher
