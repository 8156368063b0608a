#pragma once
// Timings of the game-data jobs; the defaults are the product's, tests shrink them.
#include "platform/http.h"
#include "processes/web_service.h"

#include <chrono>

namespace launcher {

struct GameDataOptions {
    platform::HttpClientOptions client = game_data_client_options();
    std::chrono::milliseconds retry_pause{2000};
    std::chrono::milliseconds short_body_pause{1000}; // a body that ended early without an error
    std::chrono::milliseconds publish_interval{250};
};

} // namespace launcher
