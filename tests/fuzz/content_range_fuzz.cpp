// Header values from a download host: Content-Length and the start of Content-Range.
#include "fuzz_check.h"
#include "gamedata/part_transfer.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher;
    const std::string_view text = fuzz::as_text(data, size);

    if (auto length = parse_content_length(text)) {
        // Whatever was read is a number the parser reads back as itself.
        FUZZ_CHECK(parse_content_length(std::to_string(*length)) == length);
        FUZZ_CHECK(text.find_first_of("0123456789") != std::string_view::npos);
    }
    if (auto start = parse_content_range_start(text)) {
        FUZZ_CHECK(text.find("bytes") != std::string_view::npos);
        FUZZ_CHECK(text.find('-') != std::string_view::npos);
        FUZZ_CHECK(parse_content_range_start("bytes " + std::to_string(*start) + "-1/2") == start);
    }
    return 0;
}
