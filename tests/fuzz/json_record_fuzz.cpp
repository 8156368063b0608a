// Any bytes through the one JSON reader and every record read with it. Settings that load must
// survive a save and a load unchanged.
#include "calendar/save_weeks.h"
#include "codes/code_replies.h"
#include "core/config.h"
#include "fuzz_check.h"
#include "platform/json_record.h"
#include "processes/bridge_client.h"
#include "updates/release_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher;
    const std::string_view text = fuzz::as_text(data, size);

    auto doc = parse_json_strict(text);
    if (text.find('\0') != std::string_view::npos) FUZZ_CHECK(!doc);
    if (doc) (void)doc->dump(-1, ' ', false, Json::error_handler_t::strict);

    if (auto settings = parse_config(text)) {
        FUZZ_CHECK(doc);
        const std::string saved = config_to_text(*settings);
        auto reloaded = parse_config(saved);
        FUZZ_CHECK(reloaded);
        FUZZ_CHECK(*reloaded == *settings);
        FUZZ_CHECK(config_to_text(*reloaded) == saved);
    }
    (void)parse_latest_json(text);
    (void)read_preset_catalog_reply(text);
    (void)read_generated_codes_reply(text);
    (void)read_save_calendar_reply(text);
    return 0;
}
