#include "updates/apk_rebuild.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <set>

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

std::set<std::string> files_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The APK of the rebuild tests: every kind of entry the filter has to sort out.
void write_test_apk(const std::filesystem::path& path) {
    testing::write_zip(path, {
                                 {"AndroidManifest.xml", "manifest"},
                                 {"lib/arm64-v8a/", ""},
                                 {"lib/arm64-v8a/libapp.so", testing::pseudo_random_bytes(300000, 1), true},
                                 {"lib/arm64-v8a/libflutter.so", "flutter-arm64"},
                                 {"lib/arm64-v8a/libcrashlytics.so", "crash reporter"},
                                 {"lib/armeabi-v7a/libapp.so", "app-arm32"},
                                 {"lib/arm64-v8a/LIBAPP.SO", "upper case"},
                                 {"lib/arm64-v8a/sub/libx.so", "x", true},
                             });
}

TEST(ExtractApkLibraries, CopiesArm64LibrariesFlatIntoApkLib) {
    testing::TempDir root;
    const auto apk = root / "new.apk";
    write_test_apk(apk);
    testing::write_file(root / "apk_lib" / "libold.so", "from an earlier run");
    testing::write_file(root / "apk_lib" / "libflutter.so",
                        "an older flutter that is longer than the new one");

    extract_apk_libraries(apk, root.path());

    EXPECT_EQ(files_in(root / "apk_lib"),
              (std::set<std::string>{"libapp.so", "libflutter.so", "libx.so", "libold.so"}));
    EXPECT_EQ(testing::read_file(root / "apk_lib" / "libapp.so"), testing::pseudo_random_bytes(300000, 1));
    EXPECT_EQ(testing::read_file(root / "apk_lib" / "libflutter.so"), "flutter-arm64");
    EXPECT_EQ(testing::read_file(root / "apk_lib" / "libx.so"), "x");
    EXPECT_EQ(testing::read_file(root / "apk_lib" / "libold.so"), "from an earlier run");
}

TEST(ExtractApkLibraries, AnUnreadableApkExtractsNothing) {
    testing::TempDir root;
    testing::write_file(root / "not_a_zip.apk", "PK but not really");
    extract_apk_libraries(root / "not_a_zip.apk", root.path());
    extract_apk_libraries(root / "missing.apk", root.path());
    EXPECT_FALSE(std::filesystem::exists(root / "apk_lib"));
}

} // namespace
} // namespace launcher
