#include "updates/apk_rebuild.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(ApkEntryFilter, KeepsArm64LibrariesWithoutTheCrashReporter) {
    struct Case {
        const char* name;
        bool kept;
    };
    const Case cases[] = {
        {"lib/arm64-v8a/libapp.so", true},
        {"lib/arm64-v8a/libflutter.so", true},
        {"lib/arm64-v8a/sub/libx.so", true},
        {"lib/arm64-v8a/libcrashlytics.so", false},
        {"lib/arm64-v8a/libcrashlytics-common.so", false},
        {"lib/arm64-v8a/crashlytics/libz.so", false},
        {"lib/armeabi-v7a/libapp.so", false},
        {"lib/arm64-v8a/LIBAPP.SO", false},
        {"Lib/arm64-v8a/libapp.so", false},
        {"lib/arm64-v8a/libapp.so.map", false},
        {"assets/lib/arm64-v8a/libapp.so", false},
        {"classes.dex", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_rebuild_library_entry(c.name), c.kept) << c.name;
}

TEST(ApkEntryFilter, FlattensNamesAndRefusesUnsafeOnes) {
    EXPECT_EQ(flattened_library_name("lib/arm64-v8a/libapp.so"), "libapp.so");
    EXPECT_EQ(flattened_library_name("lib/arm64-v8a/sub/deeper/libx.so"), "libx.so");
    EXPECT_EQ(flattened_library_name("lib/arm64-v8a/..\\..\\evil.so"), "evil.so");
    EXPECT_EQ(flattened_library_name("lib/arm64-v8a/../../evil.so"), "evil.so");
    for (const char* bad : {"lib/arm64-v8a/", "lib/arm64-v8a/..", "lib/arm64-v8a/.",
                            "lib/arm64-v8a/C:evil.so", "lib/arm64-v8a/a\nb.so"})
        EXPECT_EQ(flattened_library_name(bad), std::nullopt) << bad;
}

TEST(PythonProgram, PrefersTheBundledInterpreterElseTheSearchPathName) {
    testing::TempDir root;
#ifdef _WIN32
    const std::filesystem::path bundled = root / "_toolchain" / "python" / "python.exe";
    const std::filesystem::path fallback = "python";
#else
    const std::filesystem::path bundled = root / "_toolchain" / "python" / "bin" / "python3";
    const std::filesystem::path fallback = "python3";
#endif
    EXPECT_EQ(python_program(root.path()), fallback);
    testing::write_file(bundled, "");
    EXPECT_EQ(python_program(root.path()), bundled);
}

} // namespace
} // namespace launcher
