// Shows the system's file-open dialog as the launcher does (one filter, several files) and prints
// each chosen path as UTF-8, one a line; exit status 3 when nothing was chosen.
// usage: file_dialog_probe_win TITLE FILTER_NAME EXTENSION...
#include "platform/file_dialog.h"
#include "platform/files.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::vector<std::string> extensions(argv + 3, argv + argc);
    const auto chosen = launcher::platform::open_file_dialog(argv[1], argv[2], extensions, true);
    for (const auto& path : chosen)
        std::printf("%s\n", launcher::platform::path_to_utf8(path).c_str());
    return chosen.empty() ? 3 : 0;
}
