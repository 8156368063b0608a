#include "platform/crash_report.h"

#include "platform/files.h"

namespace launcher::platform {

std::optional<std::string> take_crash_marker(const std::filesystem::path& marker) {
    auto text = read_file_text(marker);
    if (!text) {
        return std::nullopt;
    }
    remove_file(marker); // one that cannot go is told again next time, better than never
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
        text->pop_back();
    }
    return text;
}

} // namespace launcher::platform
