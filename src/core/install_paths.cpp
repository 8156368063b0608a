/*
 * Builds each path by joining fixed names onto the install root it is given. Nothing here checks
 * or creates what a path names, so callers must expect it to be absent, and a relative root gives
 * relative paths. Some functions extend another's result, so changing a base folder moves
 * everything built on it, while others spell out a shared folder again and must be changed
 * together.
 */
#include "core/install_paths.h"

#include "platform/process.h"

namespace launcher {

namespace fs = std::filesystem;

fs::path config_path(const fs::path& install_root) {
    return install_root / CONFIG_FILE_NAME;
}

fs::path instance_lock_path(const fs::path& install_root) {
    return install_root / "launcher.lock";
}

fs::path unreadable_config_path(const fs::path& install_root) {
    // The suffix joins the file name before the path is built; a further "/" would make ".bad" a
    // child of the settings file.
    return install_root / (std::string(CONFIG_FILE_NAME) + ".bad");
}

fs::path contents_dir(const fs::path& install_root) {
    // Repeats the folder of save_data_dir before adding files/contents, so a change to either must
    // be made in both.
    return install_root / "build" / "fs" / "data" / "user" / "0" / "com.quellaris.orvelx" / "files" /
           "contents";
}

fs::path installed_marker_path(const fs::path& install_root) {
    return contents_dir(install_root) / "manifest" / "version_android_zip.manifestenc";
}

fs::path downloads_dir(const fs::path& install_root) {
    return install_root / "build" / "downloads";
}

fs::path calendar_cache_path(const fs::path& install_root) {
    return install_root / "build" / "calendar-data.json";
}

fs::path banner_cache_dir(const fs::path& install_root) {
    return install_root / "build" / "banner_cache";
}

fs::path font_atlas_cache_path(const fs::path& install_root) {
    return install_root / "build" / "font-atlas.cache";
}

fs::path log_dir(const fs::path& install_root) {
    return install_root / "build" / "logs";
}

fs::path crash_dir(const fs::path& install_root) {
    return install_root / "build" / "crashes";
}

fs::path crash_marker_path(const fs::path& install_root) {
    // Lies in the log folder, not in crash_dir, so clearing the logs removes it too.
    return log_dir(install_root) / "last_crash.txt";
}

fs::path java_runtime_path(const fs::path& install_root) {
    // The folder name carries the exact JDK build, so a runtime unpacked under another name is not
    // found here.
    return install_root / "_toolchain" / "jdk" / "jdk-21.0.13.1+2" / "bin" /
           platform::java_launcher_file_name();
}

std::vector<fs::path> bridge_class_path(const fs::path& install_root) {
    const fs::path backend = install_root / "build" / "backend";
    // Java loads a class from the first entry that has it, so the bridge folder wins over a jar
    // holding the same class.
    return {backend / "bridge", backend / "gson.jar", backend / "org-json.jar", backend / "classes1.jar",
            backend / "mixal_backend.jar"};
}

fs::path game_fs_root(const fs::path& install_root) {
    return install_root / "build" / "fs";
}

fs::path save_data_dir(const fs::path& install_root) {
    return game_fs_root(install_root) / "data" / "user" / "0" / "com.quellaris.orvelx";
}

fs::path game_build_dir(const fs::path& install_root) {
    // The same build folder also holds the downloads, caches, logs and save data, so it cannot be
    // wiped as mere build output.
    return install_root / "build";
}

fs::path game_executable_path(const fs::path& install_root) {
    return game_build_dir(install_root) / platform::executable_file_name("orvel");
}

fs::path apk_native_library_path(const fs::path& install_root) {
    // Lies inside apk_lib_dir, though the folder name is written out again here.
    return install_root / "apk_lib" / "libapp.so";
}

fs::path toolchain_bin_dir(const fs::path& install_root) {
    return install_root / "_toolchain" / "llvm-mingw" / "bin";
}

fs::path game_log_path(const fs::path& install_root) {
    return game_build_dir(install_root) / "orvel_last.log";
}

fs::path apk_lib_dir(const fs::path& install_root) {
    return install_root / "apk_lib";
}

fs::path build_script_path(const fs::path& install_root) {
    return install_root / "build.py";
}

fs::path apk_lib_staging_dir(const fs::path& install_root) {
    // A sibling of apk_lib under the same root, so a swap can normally be a rename within one
    // volume.
    return install_root / "apk_lib.partial";
}

fs::path apk_lib_previous_dir(const fs::path& install_root) {
    return install_root / "apk_lib.previous";
}

} // namespace launcher
