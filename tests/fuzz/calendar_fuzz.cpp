// Any bytes as the website's schedule document, and everything the calendar window derives from a
// document that reads: the week index, searches, the rail's names and the shown week.
#include "calendar/banner_art.h"
#include "calendar/calendar_data.h"
#include "core/text.h"
#include "fuzz_check.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher;
    const std::string_view text = fuzz::as_text(data, size);
    auto doc = read_calendar_data(text);
    if (!doc) return 0;

    const CalendarIndex index(*doc);
    FUZZ_CHECK(index.weeks() <= MAX_LISTED_WEEKS);
    FUZZ_CHECK(index.weeks() <= doc->weeks);
    for (const CalendarBanner& b : doc->banners) {
        if (!is_character_banner(b) || b.week == 0 || b.week > index.weeks()) continue;
        const auto& scouts = index.week(b.week).scouts;
        FUZZ_CHECK(std::find(scouts.begin(), scouts.end(), &b) != scouts.end());
        // The rail's names fit its row whatever the featured names are: 22 characters and "...".
        FUZZ_CHECK(char_count(index.week(b.week).rail_names) <= 25);
        // An art name either stays inside the cache folder or is never used as a file name.
        if (b.art && is_plain_art_name(*b.art)) {
            FUZZ_CHECK(art_cache_file("cache", *b.art).parent_path() == std::filesystem::path("cache"));
        }
    }

    const auto all = index.search("");
    FUZZ_CHECK(all.size() == index.weeks());
    // Queries taken from the document itself, so titles and names do match now and then.
    for (std::size_t at : {std::size_t{0}, size / 3, size / 2}) {
        const auto listed = index.search(text.substr(at, 12));
        FUZZ_CHECK(std::is_sorted(listed.begin(), listed.end()));
        FUZZ_CHECK(std::adjacent_find(listed.begin(), listed.end()) == listed.end());
        FUZZ_CHECK(listed.empty() || (listed.front() >= 1 && listed.back() <= index.weeks()));
        const std::uint32_t shown = select_week(0, 5, listed);
        FUZZ_CHECK(listed.empty() || std::find(listed.begin(), listed.end(), shown) != listed.end());
    }
    return 0;
}
