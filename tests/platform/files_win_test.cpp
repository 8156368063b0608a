/*
 * Checks the file helpers against what is particular to Windows: files another handle keeps open,
 * paths beyond 260 characters and the form of the program's own path. A table of cases drives the
 * open-file checks; for each one a Holder thread opens one file while the main thread replaces,
 * writes or deletes. Short holds must be waited out, endless ones must end in an error with the
 * old file intact.
 */
#include "platform/files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

TEST(FilesWin, ExecutablePathIsTheWideModulePath) {
    auto exe = executable_path();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->has_root_name()) << path_to_utf8(*exe); // "C:" or "Z:", not a POSIX path
    EXPECT_EQ(exe->extension(), ".exe");
}

// What a virus scanner or sync client does to a new file: opens it for reading without letting
// anyone rename or delete it, for `hold` or until released.
class Holder {
  public:
    // Returns after the thread has tried to open the file, so the caller's next operation is sure
    // to meet the handle. Without that wait the operation could run first and succeed for the
    // wrong reason.
    Holder(const fs::path& file, std::optional<std::chrono::milliseconds> hold) {
        std::promise<bool> opened;
        auto held = opened.get_future();
        thread_ = std::thread([this, file, hold, opened = std::move(opened)]() mutable {
            // Sharing is for reading alone: while this handle is open, another open that asks for
            // write or delete access fails with a sharing violation.
            HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            opened.set_value(h != INVALID_HANDLE_VALUE);
            if (h == INVALID_HANDLE_VALUE) return;
            auto released = release_.get_future();
            // With a limit the handle closes when the time is up, or sooner if the destructor
            // runs; without one it stays open until the destructor runs.
            if (hold) {
                released.wait_for(*hold);
            } else {
                released.wait();
            }
            CloseHandle(h);
        });
        // Set on the constructing thread from the future's value, so held() needs no lock.
        held_ = held.get();
    }
    // The release must come before the join: a thread holding without a limit waits for it, and
    // joining first would hang.
    ~Holder() {
        release_.set_value();
        thread_.join();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return held_; }

  private:
    std::promise<void> release_;
    std::thread thread_;
    bool held_ = false;
};

enum class Op { Replace, WriteAtomically, Remove };
// Which of the two files the Holder opens: the replacement or the one already in place.
enum class Held { NewFile, OldFile };

struct HeldCase {
    const char* name;
    Op op;
    Held held;
    std::optional<std::chrono::milliseconds> hold; // nothing: for ever
    bool succeeds;
};

// The 300 ms rows pass only if the operation keeps trying for longer than that. In the endless
// rows the Holder lets go after the call has returned, so the call has to give up by itself.
const HeldCase HELD_CASES[] = {
    {"replace, new file held briefly", Op::Replace, Held::NewFile, 300ms, true},
    {"replace, old file held briefly", Op::Replace, Held::OldFile, 300ms, true},
    {"write atomically, old file held briefly", Op::WriteAtomically, Held::OldFile, 300ms, true},
    {"delete, held briefly", Op::Remove, Held::OldFile, 300ms, true},
    {"replace, held for ever", Op::Replace, Held::NewFile, std::nullopt, false},
    {"delete, held for ever", Op::Remove, Held::OldFile, std::nullopt, false},
};

TEST(FilesWin, HeldFilesAreWaitedForAndAFileHeldForEverFailsWithTheSystemsText) {
    for (const HeldCase& c : HELD_CASES) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path fresh = dir / "settings.json.tmp";
        const fs::path old = dir / "settings.json";
        testing::write_file(fresh, "new");
        testing::write_file(old, "old");
        // Starts as a failure, so a row whose operation did not run could not pass for a success.
        Result<Done> outcome = fail<Done>("not run");
        {
            // The scope closes the handle before the files are read back and the folder is
            // removed.
            Holder holder(c.held == Held::NewFile ? fresh : old, c.hold);
            ASSERT_TRUE(holder.held());
            switch (c.op) {
            case Op::Replace:
                outcome = replace_file(fresh, old);
                break;
            case Op::WriteAtomically:
                outcome = write_file_atomically(old, "new");
                break;
            case Op::Remove:
                outcome = remove_file(old);
                break;
            }
        }
        EXPECT_EQ(outcome.ok(), c.succeeds) << outcome.error();
        if (c.succeeds) {
            if (c.op == Op::Remove) {
                EXPECT_FALSE(fs::exists(old));
            } else {
                EXPECT_EQ(testing::read_file(old), "new");
            }
        } else {
            // The old file is untouched, and the error names it and says why.
            EXPECT_EQ(testing::read_file(old), "old");
            // Both operations that can fail here, replacing and deleting, must name the old file,
            // even when the new one was held.
            EXPECT_NE(outcome.error().find(path_to_utf8(old)), std::string::npos) << outcome.error();
            // More than 20 bytes beyond the path leave room for a reason; the wording itself
            // depends on the system's language.
            EXPECT_GT(outcome.error().size(), path_to_utf8(old).size() + 20) << outcome.error();
        }
    }
}

// Game files lie deep below the install root: past 260 characters the plain wide calls fail.
TEST(FilesWin, PathsPastTheClassicLimitAreWrittenReplacedAndDeleted) {
    TempDir dir;
    fs::path deep = dir.path();
    // Each pass adds a separator and 28 characters, so the loop ends between 300 and 328.
    while (deep.native().size() < 300)
        deep /= "a folder name of some length";
    ASSERT_TRUE(create_folders(deep));
    ASSERT_TRUE(create_folders(deep)); // there already
    const fs::path file = deep / "settings.json";
    ASSERT_TRUE(write_file_atomically(file, "first"));
    ASSERT_TRUE(write_file_atomically(file, "second")); // over the first, through the temporary file
    EXPECT_EQ(read_file_text(file), "second");
    ASSERT_TRUE(replace_file(file, deep / "moved.json"));
    EXPECT_EQ(read_file_text(deep / "moved.json"), "second");
    ASSERT_TRUE(remove_file(deep / "moved.json"));
    EXPECT_FALSE(read_file_text(deep / "moved.json"));
}

// Deleting is repeatable: a missing file is success, not an error.
TEST(FilesWin, ARemovedFileThatIsNotThereCountsAsRemoved) {
    TempDir dir;
    EXPECT_TRUE(remove_file(dir / "never.json"));
}

} // namespace
} // namespace launcher::platform
