// Runs one of the launcher's disk-writing jobs the way the window starts it, without the window:
// the same instance claim, the same settings load and start-up adjustments, the same game-data
// feature with its task slot, and its outcome written into the settings after each "frame". A kill
// -9 at any moment so hits the code a player's launcher runs. scripts/chaos drives it.
//
// usage: chaos_driver status ROOT            what a launcher starting now would find
//        chaos_driver download ROOT BASE     the download (then the extraction) from BASE
//        chaos_driver repair ROOT BASE       Repair Game Data against BASE
//        chaos_driver save ROOT              SAVE & APPLY, over and over, two sets of values in turn
// Lines on standard output: "phase NAME" when the card's phase changes, "end NAME [text]" when the
// job ends ("end Refused TEXT" when the window would not start it), "variant JSON" for each set of
// values a save writes. Exit status 0 on Ready (status and save: always), 1 when the job failed or
// was refused, 3 when another launcher holds the install root.
#include "core/config.h"
#include "core/desktop_services.h"
#include "core/feature_context.h"
#include "core/game_data_state.h"
#include "core/install_context.h"
#include "core/install_paths.h"
#include "core/main_thread_queue.h"
#include "core/single_instance.h"
#include "core/startup.h"
#include "gamedata/game_data_feature.h"
#include "platform/files.h"
#include "settings/settings_options.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace launcher;

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// What LauncherApp's constructor does with the disk before the first frame.
InstallContext open_install(const std::filesystem::path& root, const std::string& base) {
    InstallContext install;
    install.root = root;
    install.endpoints.download_base = base;
    install.endpoints.website_base = base;
    LoadedConfig loaded = load_config_file(root);
    install.config = loaded.config;
    install.config_unreadable = loaded.unreadable;
    clamp_to_offered(install.config);
    apply_startup_adjustments(install.config, root);
    return install;
}

int report_status(const std::filesystem::path& root) {
    const auto text = platform::read_file_text(config_path(root));
    if (!text) {
        say("settings missing");
    } else if (auto parsed = parse_config(*text); !parsed) {
        say("settings unreadable: " + parsed.error());
    } else {
        say("settings ok");
    }
    InstallContext install = open_install(root, "http://127.0.0.1:9");
    const GameDataState first =
        initial_game_data_state(root, install.config.game_data_installed, "127.0.0.1");
    say(std::string("card ") + phase_name(first.phase.kind));
    say(std::string("installed ") + (install.config.game_data_installed ? "1" : "0"));
    say("contents " + platform::path_to_utf8(contents_dir(root)));
    say("downloads " + platform::path_to_utf8(downloads_dir(root)));
    return 0;
}

int run_job(const std::string& job, const std::filesystem::path& root, const std::string& base) {
    InstallContext install = open_install(root, base);
    auto queue = std::make_shared<MainThreadQueue>();
    DesktopServices desktop; // no window: no dialogs, no textures
    FeatureContext ctx{{}, queue, install, desktop};
    GameDataFeature game_data;
    game_data.set_up(ctx);
    // The card's button or the menu's entry, as the window performs their clicks.
    const bool started =
        game_data.perform(job == "download" ? GameDataClick::Download : GameDataClick::Repair, ctx);
    if (!started) {
        say("end Refused " + install.game_files->standing_refusal().value_or("the job did not start"));
        return 1;
    }
    GameDataPhaseKind shown = GameDataPhaseKind::Idle;
    // The window's frames: hand-overs to the main thread, then the outcome into the settings.
    for (;;) {
        queue->drain();
        game_data.apply_outcome(install);
        const bool running = game_data.jobs.running();
        const GameDataState now = game_data.jobs.snapshot();
        if (now.phase.kind != shown) {
            shown = now.phase.kind;
            say(std::string("phase ") + phase_name(shown));
        }
        if (!running) {
            queue->drain();
            game_data.apply_outcome(install);
            say(std::string("end ") + phase_name(now.phase.kind) + " " + one_line(now.phase.failure));
            return now.phase.is(GameDataPhaseKind::Ready) ? 0 : 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

// SAVE & APPLY writes the whole settings file; two sets of values in turn, as fast as it goes, so a
// kill lands inside a write as often as between two.
int save_forever(const std::filesystem::path& root) {
    InstallContext install = open_install(root, "http://127.0.0.1:9");
    LauncherConfig a = install.config, b = install.config;
    a.resolution_idx = 1;
    a.master_volume = 35;
    a.apk_path = std::string(600, 'a') + ".apk";
    b.resolution_idx = 3;
    b.master_volume = 80;
    b.show_fps = !b.show_fps;
    b.apk_path = std::string(900, 'b') + ".apk";
    say("variant " + one_line(config_to_text(a)));
    say("variant " + one_line(config_to_text(b)));
    say("phase Saving");
    for (unsigned long i = 0;; ++i) {
        install.config = i % 2 ? b : a;
        install.save_config();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: chaos_driver status|download|repair|save ROOT [BASE]\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    const std::filesystem::path root = argv[2];
    const InstanceClaim claim(root, [] {});
    if (claim.another_launcher_runs()) {
        say("lock held by another launcher");
        return 3;
    }
    if (mode == "status") return report_status(root);
    if (mode == "save") return save_forever(root);
    if ((mode == "download" || mode == "repair") && argc == 4) return run_job(mode, root, argv[3]);
    std::fputs("usage: chaos_driver status|download|repair|save ROOT [BASE]\n", stderr);
    return 2;
}
