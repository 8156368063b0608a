// Entry names of an APK the player picked: which ones feed the rebuild, and the file name each one
// lands under in apk_lib.
#include "fuzz_check.h"
#include "updates/apk_rebuild.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher;
    const std::string_view entry = fuzz::as_text(data, size);

    if (is_rebuild_library_entry(entry)) {
        FUZZ_CHECK(entry.starts_with("lib/arm64-v8a/") && entry.ends_with(".so"));
    }
    if (const auto name = flattened_library_name(entry)) {
        FUZZ_CHECK(!name->empty() && *name != "." && *name != "..");
        FUZZ_CHECK(entry.ends_with(*name));
        for (const char c : *name)
            FUZZ_CHECK(c != '/' && c != '\\' && c != ':' && static_cast<unsigned char>(c) >= 0x20);
        const std::filesystem::path lib = apk_lib_dir("/install");
        FUZZ_CHECK((lib / *name).parent_path() == lib);
    }
    return 0;
}
