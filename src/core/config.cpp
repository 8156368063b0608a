#include "core/config.h"

#include "platform/files.h"
#include "platform/json_record.h"
#include "platform/log.h"

namespace launcher {

namespace fs = std::filesystem;

namespace {

// The executable's folder or one of its three nearest ancestors that holds an entry named build.py.
std::optional<fs::path> folder_with_build_script(const std::optional<fs::path>& executable) {
    if (!executable || executable->empty()) return std::nullopt;
    fs::path folder = executable->parent_path();
    // Level 0 is the executable's own folder and levels 1 to 3 are its ancestors, so for
    // a/b/c/d/e/app.exe the search tries e, d, c and b, but not a. The nearest match wins.
    for (int level = 0; level < 4 && !folder.empty(); ++level) {
        // Taking an error code keeps the check from throwing: a folder that cannot be examined
        // counts as no match and the walk goes on upwards.
        std::error_code ec;
        // Any entry named build.py counts, file or not.
        if (fs::symlink_status(folder / "build.py", ec).type() != fs::file_type::not_found && !ec) {
            return folder;
        }
        fs::path parent = folder.parent_path();
        // The parent of a filesystem root is that root itself, so without this stop the remaining
        // levels would test the same folder again.
        if (parent == folder) break;
        folder = parent;
    }
    return std::nullopt;
}

} // namespace

fs::path find_install_root() {
    return find_install_root_from(platform::executable_path());
}

fs::path find_install_root_from(const std::optional<fs::path>& executable) {
    // The fallback is returned without a look at the disk, so the result may name a folder that
    // does not exist.
    return folder_with_build_script(executable).value_or(platform::path_from_utf8(BUILTIN_ROOT));
}

std::optional<fs::path> locate_install_root() {
    return locate_install_root_from(platform::executable_path(), platform::path_from_utf8(BUILTIN_ROOT));
}

std::optional<fs::path> locate_install_root_from(const std::optional<fs::path>& executable,
                                                 const fs::path& builtin_root) {
    if (auto found = folder_with_build_script(executable)) return found;
    std::error_code ec;
    if (fs::is_directory(builtin_root, ec)) return builtin_root;
    return std::nullopt;
}

Result<LauncherConfig> parse_config(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<LauncherConfig>(doc.error());
    if (!doc->is_object()) return fail<LauncherConfig>("invalid type: expected a map");

    // A file that omits an optional key gets that key's "missing" default, which differs from the
    // fresh default for custom_bg_video (null) and upscaler (0).
    LauncherConfig c;
    // Both resets have to come before the reads below, or they would wipe out values taken from
    // the file.
    c.custom_bg_video.reset();
    c.upscaler = 0;
    // A new setting needs its key in this list, in a read below and in config_to_text, spelled the
    // same each time, or it will not survive a save and a load.
    JsonRecord r(*doc, {"installed_version",
                        "apk_path",
                        "offline_mode",
                        "game_data_installed",
                        "custom_bg_video",
                        "resolution_idx",
                        "display_mode",
                        "render_scale",
                        "upscaler",
                        "fps_limit",
                        "vsync",
                        "sharp_textures",
                        "master_volume",
                        "mute_on_unfocus",
                        "show_fps",
                        "skip_intro",
                        "pause_bg_on_play",
                        "download_limit_mb_s",
                        "static_bg_art",
                        "keep_downloaded_parts"});
    r.required("installed_version", c.installed_version)
        .required("apk_path", c.apk_path)
        .required("offline_mode", c.offline_mode)
        .required("game_data_installed", c.game_data_installed)
        .optional("custom_bg_video", c.custom_bg_video)
        .defaulted("resolution_idx", c.resolution_idx)
        .defaulted("display_mode", c.display_mode)
        .defaulted("render_scale", c.render_scale)
        .defaulted("upscaler", c.upscaler)
        .defaulted("fps_limit", c.fps_limit)
        .defaulted("vsync", c.vsync)
        .defaulted("sharp_textures", c.sharp_textures)
        .defaulted("master_volume", c.master_volume)
        .defaulted("mute_on_unfocus", c.mute_on_unfocus)
        .defaulted("show_fps", c.show_fps)
        .defaulted("skip_intro", c.skip_intro)
        .defaulted("pause_bg_on_play", c.pause_bg_on_play)
        .defaulted("download_limit_mb_s", c.download_limit_mb_s)
        .defaulted("static_bg_art", c.static_bg_art)
        .defaulted("keep_downloaded_parts", c.keep_downloaded_parts);
    // One bad or missing required key rejects the whole text; a half-filled config never reaches
    // the caller.
    if (!r.ok()) return fail<LauncherConfig>(r.error());
    return c;
}

std::string config_to_text(const LauncherConfig& c) {
    // The ordered variant keeps insertion order, so the order of these assignments is the key
    // order in the file.
    nlohmann::ordered_json j;
    j["installed_version"] = c.installed_version;
    j["apk_path"] = c.apk_path;
    j["offline_mode"] = c.offline_mode;
    j["game_data_installed"] = c.game_data_installed;
    // No video is written as an explicit null, so the key is present either way.
    j["custom_bg_video"] = c.custom_bg_video ? nlohmann::ordered_json(*c.custom_bg_video) : nullptr;
    j["resolution_idx"] = c.resolution_idx;
    j["display_mode"] = c.display_mode;
    j["render_scale"] = c.render_scale;
    j["upscaler"] = c.upscaler;
    j["fps_limit"] = c.fps_limit;
    j["vsync"] = c.vsync;
    j["sharp_textures"] = c.sharp_textures;
    j["master_volume"] = c.master_volume;
    j["mute_on_unfocus"] = c.mute_on_unfocus;
    j["show_fps"] = c.show_fps;
    j["skip_intro"] = c.skip_intro;
    j["pause_bg_on_play"] = c.pause_bg_on_play;
    j["download_limit_mb_s"] = c.download_limit_mb_s;
    j["static_bg_art"] = c.static_bg_art;
    j["keep_downloaded_parts"] = c.keep_downloaded_parts;
    // Invalid UTF-8 in a path must not make the dump throw; replace it instead.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

LoadedConfig load_config_file(const fs::path& install_root) {
    const fs::path path = config_path(install_root);
    const std::string shown = platform::path_to_utf8(path);
    auto text = platform::read_file_text_up_to(path, MAX_CONFIG_BYTES);
    if (!text) {
        // A folder in its place holds no settings to keep; anything else that is there does.
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(path, ec).type();
        const bool there = !ec && type != fs::file_type::not_found;
        if (there && type == fs::file_type::directory) {
            platform::log_warn("settings: {} is a folder; the defaults stand in", shown);
            return {LauncherConfig{}, false};
        }
        if (there) {
            platform::log_warn("settings: {} cannot be read or is over {} bytes; the defaults stand in, and "
                               "it is kept as .bad before the next save",
                               shown, MAX_CONFIG_BYTES);
        } else {
            platform::log_info("settings: no {} yet; the defaults", shown);
        }
        return {LauncherConfig{}, there};
    }
    auto parsed = parse_config(*text);
    if (!parsed) {
        platform::log_warn("settings: {} is unreadable ({}); the defaults stand in, and it is kept as .bad "
                           "before the next save",
                           shown, parsed.error());
        return {LauncherConfig{}, true};
    }
    platform::log_info("settings loaded from {}", shown);
    return {*parsed, false};
}

Result<Done> keep_unreadable_config(const fs::path& install_root) {
    return platform::copy_file_atomically(config_path(install_root), unreadable_config_path(install_root));
}

Result<Done> save_config(const fs::path& install_root, const LauncherConfig& config) {
    return platform::write_file_atomically(config_path(install_root), config_to_text(config));
}

LauncherConfig reset_to_defaults(const LauncherConfig& current) {
    // Starts from fresh defaults and copies back what is kept, so a newly added setting is reset
    // unless it gets a line here. The upscaler therefore becomes 1, not the 0 of a file without
    // the key.
    LauncherConfig fresh;
    fresh.installed_version = current.installed_version;
    fresh.apk_path = current.apk_path;
    fresh.custom_bg_video = current.custom_bg_video;
    // Kept together with custom_bg_video, since a null video alone does not record that static art
    // was chosen.
    fresh.static_bg_art = current.static_bg_art;
    fresh.game_data_installed = current.game_data_installed;
    return fresh;
}

} // namespace launcher
