// Archive entry names as a damaged or hostile game-data archive may store them: whatever the rule
// lets through stays below the contents folder.
#include "fuzz_check.h"
#include "gamedata/archive.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher;
    namespace fs = std::filesystem;
    const std::string_view stored = fuzz::as_text(data, size);
    const EntryPath place = contents_relative_path(stored);
    if (place.refusal) {
        FUZZ_CHECK(!place.relative);
        FUZZ_CHECK(place.refusal->starts_with("Damaged archive: the entry \"" + std::string(stored) + "\""));
        return 0;
    }
    const auto& rel = place.relative;
    if (!rel) return 0;

    FUZZ_CHECK(!rel->empty());
    FUZZ_CHECK(rel->is_relative());
    FUZZ_CHECK(!rel->has_root_name() && !rel->has_root_directory());
    for (const fs::path& part : *rel) {
        const std::string name = part.string();
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos);
        FUZZ_CHECK(name.find(':') == std::string::npos); // a drive or a stream on Windows
        // Windows drops trailing dots and blanks, so ". .", "..." and ".. " climb like "..".
        FUZZ_CHECK(name.find_first_not_of(". ") != std::string::npos || name.find('.') == std::string::npos);
    }
    const fs::path contents = fs::path("/install") / "contents";
    const fs::path inside = (contents / *rel).lexically_normal().lexically_relative(contents);
    FUZZ_CHECK(!inside.empty() && *inside.begin() != "..");
    return 0;
}
