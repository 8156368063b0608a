#include "updates/apk_rebuild.h"

#include "core/config.h"

#include "support/child_record.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace launcher {
namespace {

// The rebuild's failure text, or a word that says it did not fail.
std::string failure_of(const RebuildState& s) {
    return s.phase == RebuildPhase::Failed ? s.failure : "(no failure)";
}

// The match is case-sensitive, tied to the start of the entry name and to the .so ending, and
// subfolders are allowed. The word crashlytics drops an entry wherever it stands below the ABI
// folder: crashlytics/libz.so goes although its file name does not contain it.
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
    // The name is what follows the last slash or backslash. Both count on every platform, so
    // ..\..\evil.so and ../../evil.so become evil.so and land inside the target folder.
    EXPECT_EQ(flattened_library_name("lib/arm64-v8a/libapp.so"), "libapp.so");
    EXPECT_EQ(flattened_library_name("lib/arm64-v8a/sub/deeper/libx.so"), "libx.so");
    EXPECT_EQ(flattened_library_name("lib/arm64-v8a/..\\..\\evil.so"), "evil.so");
    EXPECT_EQ(flattened_library_name("lib/arm64-v8a/../../evil.so"), "evil.so");
    // What remains after the last separator must work as a plain file name. An empty rest, a dot
    // name, a colon or a control character such as the newline gives nullopt, not a repaired name.
    for (const char* bad : {"lib/arm64-v8a/", "lib/arm64-v8a/..", "lib/arm64-v8a/.",
                            "lib/arm64-v8a/C:evil.so", "lib/arm64-v8a/a\nb.so"})
        EXPECT_EQ(flattened_library_name(bad), std::nullopt) << bad;
}

TEST(PythonProgram, PrefersTheBundledInterpreterElseTheSearchPathName) {
    testing::TempDir root;
#ifdef _WIN32
    const std::filesystem::path bundled = root / "_toolchain" / "python" / "python.exe";
    // A bare name, so finding the program is left to the search path.
    const std::filesystem::path fallback = "python";
#else
    const std::filesystem::path bundled = root / "_toolchain" / "python" / "bin" / "python3";
    const std::filesystem::path fallback = "python3";
#endif
    EXPECT_EQ(python_program(root.path()), fallback);
    // An empty file is enough, because the choice rests on the file being there and not on whether
    // it can run. The same call gave the fallback just before, so the disk is looked at on every
    // call.
    testing::write_file(bundled, "");
    EXPECT_EQ(python_program(root.path()), bundled);
}

// Names the direct children of a folder. The set makes comparisons independent of the directory
// order, and a subfolder would appear under its own name, so finding libx.so here shows that it
// was lifted out of sub/. A missing folder makes the iterator throw.
std::set<std::string> files_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The APK of the rebuild tests: every kind of entry the filter has to sort out.
void write_test_apk(const std::filesystem::path& path) {
    // Of these eight entries three come through: libapp.so, libflutter.so and libx.so. LIBAPP.SO
    // would collide with libapp.so on a file system that ignores case. The 300000 bytes of
    // libapp.so also matter to the disk error test, which needs a library above its 100000-byte
    // limit.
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

TEST(ExtractApkLibraries, TheNewSetReplacesApkLibWhole) {
    testing::TempDir root;
    const auto apk = root / "new.apk";
    write_test_apk(apk);
    // The new APK has no libold.so, so this file would survive if the new libraries were merely
    // copied over the old ones.
    testing::write_file(root / "apk_lib" / "libold.so", "from an earlier APK");
    // Being longer, the old content would leave a tail behind if the file were overwritten without
    // being cut; the exact comparison below would show it.
    testing::write_file(root / "apk_lib" / "libflutter.so",
                        "an older flutter that is longer than the new one");
    // Leftovers in the staging folder must not become part of the new set, so libhalf.so may not
    // turn up in apk_lib.
    testing::write_file(apk_lib_staging_dir(root.path()) / "libhalf.so", "left by an interrupted rebuild");

    ASSERT_TRUE(extract_apk_libraries(apk, root.path()));

    EXPECT_EQ(files_in(root / "apk_lib"), (std::set<std::string>{"libapp.so", "libflutter.so", "libx.so"}));
    // The same size and seed give the same bytes again, so the expected content need not be kept
    // from write_test_apk.
    EXPECT_EQ(testing::read_file(root / "apk_lib" / "libapp.so"), testing::pseudo_random_bytes(300000, 1));
    EXPECT_EQ(testing::read_file(root / "apk_lib" / "libflutter.so"), "flutter-arm64");
    EXPECT_EQ(testing::read_file(root / "apk_lib" / "libx.so"), "x");
    // Both helper folders have to be gone after a successful swap, or the next run would start
    // with leftovers.
    EXPECT_FALSE(std::filesystem::exists(apk_lib_staging_dir(root.path())));
    EXPECT_FALSE(std::filesystem::exists(apk_lib_previous_dir(root.path())));
}

TEST(ExtractApkLibraries, FilesThatAreNoApkAreRefusedAndChangeNothing) {
    testing::TempDir root;
    testing::write_file(root / "x.apk", "just some notes, named like an APK");
    // A proper zip that even holds an arm64 library, but not libapp.so under its exact name.
    // Neither the arm32 copy nor the upper-case name makes up for it.
    testing::write_zip(root / "arm32.apk", {{"lib/armeabi-v7a/libapp.so", "app-arm32"},
                                            {"lib/arm64-v8a/LIBAPP.SO", "upper case"},
                                            {"lib/arm64-v8a/libflutter.so", "flutter-arm64"}});
    testing::write_file(root / "apk_lib" / "libapp.so", "the previous good build");
    // missing.apk is never created: a file that cannot be opened gets the same answer as one
    // without the library.
    for (const char* name : {"x.apk", "arm32.apk", "missing.apk"}) {
        // The message carries the bare file name, not the path, and check_apk and
        // extract_apk_libraries must word it alike.
        const std::string expected = fmt::format("Not an APK: {} has no lib/arm64-v8a/libapp.so", name);
        const auto checked = check_apk(root / name);
        ASSERT_FALSE(checked) << name;
        EXPECT_EQ(checked.error(), expected);
        const auto extracted = extract_apk_libraries(root / name, root.path());
        ASSERT_FALSE(extracted) << name;
        EXPECT_EQ(extracted.error(), expected);
        // The earlier set is checked after each refusal, so a failure points to the file that
        // caused the change.
        EXPECT_EQ(files_in(root / "apk_lib"), std::set<std::string>{"libapp.so"}) << name;
        EXPECT_EQ(testing::read_file(root / "apk_lib" / "libapp.so"), "the previous good build") << name;
        EXPECT_FALSE(std::filesystem::exists(apk_lib_staging_dir(root.path()))) << name;
    }
    // The counterpart to the loop: it shows that check_apk does not simply refuse everything.
    write_test_apk(root / "good.apk");
    EXPECT_TRUE(check_apk(root / "good.apk"));
}

#ifdef _WIN32
const char* const BUNDLED_PYTHON = "_toolchain/python/python.exe";
// The file to put into a PATH folder. On Windows it needs the .exe ending, although python_program
// gives the bare name python there.
const char* const SEARCH_PATH_PYTHON = "python.exe";
const char* const PYTHON_STEM = "python"; // the recorder names its records after its program
#else
const char* const BUNDLED_PYTHON = "_toolchain/python/bin/python3";
const char* const SEARCH_PATH_PYTHON = "python3";
const char* const PYTHON_STEM = "python3";
#endif

// An install root with the test APK, a build.py, and the settings file as a user would have it.
// The interpreter is the recorder helper, exiting with `script_exit_code`.
struct RebuildFixture {
    testing::TempDir root;
    // Members are initialised in the order of declaration, so records has to stand before
    // record_dir, which reads its path.
    testing::TempDir records;
    // The environment is how the recorder is told where to write and, through exit_code, how to
    // end, since its command line belongs to the job under test.
    testing::ScopedEnv record_dir{"ORVEL_TEST_RECORD_DIR", records.path().string()};
    testing::ScopedEnv exit_code;
    Shared<RebuildState> job;
    int repaints = 0;

    explicit RebuildFixture(int script_exit_code)
        : exit_code("ORVEL_TEST_EXIT_CODE", std::to_string(script_exit_code)) {
        write_test_apk(root / "new.apk");
        testing::write_file(root / "build.py", "# rebuilds the game from apk_lib\n");
        LauncherConfig config;
        // A known version in the settings file, so that a test can show that a rebuild leaves it
        // alone.
        config.installed_version = "1.9.62";
        // EXPECT and not ASSERT, because the fatal gtest macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(save_config(root.path(), config).ok());
    }
    // Runs the job to its end on the calling thread, so tests may read the job state and the
    // folders right afterwards without waiting. The callback holds this, so the fixture must stay
    // where it is during the run.
    void run() {
        rebuild_from_apk(root / "new.apk", root.path(),
                         Task<RebuildState>{job, [this] { ++repaints; }, {}, {}});
    }
    // The job has returned, so every run of the child is on disk already.
    void expect_one_build_run() const {
        const auto runs = testing::read_records(records.path(), PYTHON_STEM);
        // A failed ASSERT leaves only this helper, which protects runs[0] below; the calling test
        // carries on.
        ASSERT_EQ(runs.size(), 1u);
        // The script's full path is the sole argument, and the install root is the working
        // directory, so a relative apk_lib in the script would resolve there.
        EXPECT_EQ(runs[0].args, std::vector<std::string>{(root / "build.py").string()});
        EXPECT_EQ(std::filesystem::path(runs[0].cwd), root.path());
    }
};

TEST(RebuildFromApk, BundledInterpreterRunsTheBuildScriptAndSucceeds) {
    RebuildFixture f(0);
    testing::install_child_recorder(f.root / BUNDLED_PYTHON);
    f.run();

    const RebuildState state = f.job.snapshot();
    EXPECT_EQ(state.phase, RebuildPhase::Ready);
    EXPECT_EQ(state.status, "APK updated & rebuilt!");
    f.expect_one_build_run();
    EXPECT_EQ(files_in(f.root / "apk_lib"), (std::set<std::string>{"libapp.so", "libflutter.so", "libx.so"}));
    EXPECT_EQ(load_config_file(f.root.path()).config.installed_version, "1.9.62");
    EXPECT_EQ(f.repaints, 3);
}

TEST(RebuildFromApk, ANonZeroExitFailsAndKeepsTheRecompilationStatus) {
    RebuildFixture f(1);
    testing::install_child_recorder(f.root / BUNDLED_PYTHON);
    f.run();

    const RebuildState state = f.job.snapshot();
    EXPECT_EQ(failure_of(state), std::string("Rebuild failed \u2014 check build.py"));
    EXPECT_EQ(state.status, "Running incremental recompilation...");
    f.expect_one_build_run();
}

TEST(RebuildFromApk, WithoutABundledInterpreterTheSearchPathOneRuns) {
    RebuildFixture f(0);
    testing::TempDir bin;
    testing::install_child_recorder(bin / SEARCH_PATH_PYTHON);
    testing::ScopedEnv path("PATH", bin.path().string());
    f.run();

    EXPECT_EQ(f.job.snapshot().phase, RebuildPhase::Ready);
    f.expect_one_build_run();
}

TEST(RebuildFromApk, NoInterpreterAnywhereFails) {
    RebuildFixture f(0);
    testing::TempDir empty;
    testing::ScopedEnv path("PATH", empty.path().string());
    f.run();

    EXPECT_EQ(failure_of(f.job.snapshot()), std::string("Rebuild failed \u2014 check build.py"));
    EXPECT_TRUE(testing::read_records(f.records.path(), PYTHON_STEM).empty());
    // The libraries are in place all the same; only the build could not run.
    EXPECT_EQ(files_in(f.root / "apk_lib"), (std::set<std::string>{"libapp.so", "libflutter.so", "libx.so"}));
}

TEST(RebuildFromApk, ADamagedLibraryStopsTheRebuildAndLeavesThePreviousSetAlone) {
    // Damaged bytes, and an entry that yields more than it declares: both are the APK's fault. The
    // previous set is either in place or was left aside by a launcher stopped in the middle of a swap.
    struct Case {
        bool lies_about_its_size;
        bool previous_left_aside;
    };
    for (const Case c : {Case{false, false}, {true, false}, {false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.lies_about_its_size << c.previous_left_aside);
        RebuildFixture f(0);
        testing::install_child_recorder(f.root / BUNDLED_PYTHON);
        const auto previous =
            c.previous_left_aside ? apk_lib_previous_dir(f.root.path()) : f.root / "apk_lib";
        testing::write_file(previous / "libapp.so", "the previous good build");
        testing::write_zip(
            f.root / "new.apk",
            {
                {"lib/arm64-v8a/libflutter.so", "flutter-arm64", false},
                {"lib/arm64-v8a/libapp.so", "LIBMARK" + testing::pseudo_random_bytes(200000, 7), false},
            });
        if (c.lies_about_its_size) {
            testing::set_declared_size(f.root / "new.apk", "lib/arm64-v8a/libapp.so", 1000);
        } else {
            testing::flip_byte_after(f.root / "new.apk", "LIBMARK", 150000);
        }
        f.run();

        EXPECT_EQ(failure_of(f.job.snapshot()),
                  std::string("Rebuild failed \u2014 libapp.so is damaged in the APK"));
        EXPECT_TRUE(testing::read_records(f.records.path(), PYTHON_STEM).empty()) << "the build must not run";
        EXPECT_EQ(files_in(f.root / "apk_lib"), std::set<std::string>{"libapp.so"})
            << "nothing of the new set";
        EXPECT_EQ(testing::read_file(f.root / "apk_lib" / "libapp.so"), "the previous good build");
        EXPECT_FALSE(std::filesystem::exists(apk_lib_staging_dir(f.root.path())));
    }
}

TEST(RebuildFromApk, AJunkFileNamedApkFailsWithoutTouchingTheLibrariesOrRunningTheBuild) {
    RebuildFixture f(0);
    testing::install_child_recorder(f.root / BUNDLED_PYTHON);
    testing::write_file(f.root / "apk_lib" / "libapp.so", "the previous good build");
    testing::write_file(f.root / "new.apk", "not a zip");
    f.run();
    EXPECT_EQ(failure_of(f.job.snapshot()),
              std::string("Not an APK: new.apk has no lib/arm64-v8a/libapp.so"));
    EXPECT_TRUE(testing::read_records(f.records.path(), PYTHON_STEM).empty());
    EXPECT_EQ(testing::read_file(f.root / "apk_lib" / "libapp.so"), "the previous good build");
}

#ifndef _WIN32
TEST(RebuildFromApk, AFailedWriteIsADiskErrorAndLeavesThePreviousSetAlone) {
    RebuildFixture f(0);
    testing::install_child_recorder(f.root / BUNDLED_PYTHON);
    testing::write_file(f.root / "apk_lib" / "libapp.so", "the previous good build");
    // In a child whose files may not grow past 100 kB, so the 300 kB libapp.so cannot be written.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        f.run();
        _exit(failure_of(f.job.snapshot()) == "Disk error: File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the job did not fail with the disk's own text";
    EXPECT_TRUE(testing::read_records(f.records.path(), PYTHON_STEM).empty()) << "the build must not run";
    EXPECT_EQ(files_in(f.root / "apk_lib"), std::set<std::string>{"libapp.so"});
    EXPECT_EQ(testing::read_file(f.root / "apk_lib" / "libapp.so"), "the previous good build");
    EXPECT_FALSE(std::filesystem::exists(apk_lib_staging_dir(f.root.path())));
}
#endif

} // namespace
} // namespace launcher
