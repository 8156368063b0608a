// Header values from a download host: Content-Length and Content-Range.
#include "fuzz_check.h"
#include "gamedata/content_headers.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher;
    const std::string_view text = fuzz::as_text(data, size);

    if (auto length = parse_content_length(text)) {
        // Whatever was read is a number the parser reads back as itself.
        FUZZ_CHECK(parse_content_length(std::to_string(*length)) == length);
        // An empty or digitless header must be refused, not read as zero.
        FUZZ_CHECK(text.find_first_of("0123456789") != std::string_view::npos);
    }
    if (auto range = parse_content_range(text)) {
        const std::string length = range->complete_length ? std::to_string(*range->complete_length) : "*";
        if (range->satisfied) {
            FUZZ_CHECK(range->first <= range->last);
            // last is inclusive: with a length of 100 it can be at most 99, and a length given as
            // * sets no limit.
            FUZZ_CHECK(!range->complete_length || range->last < *range->complete_length);
            // Writing the fields back, such as bytes 0-9/100, must give an equal range, so no
            // field is lost or altered in reading.
            FUZZ_CHECK(parse_content_range("bytes " + std::to_string(range->first) + "-" +
                                           std::to_string(range->last) + "/" + length) == range);
        } else {
            // An unsatisfied range has only the length to tell, so it must carry one.
            FUZZ_CHECK(range->complete_length.has_value());
            FUZZ_CHECK(parse_content_range("bytes */" + length) == range);
        }
    }
    return 0;
}
