// A stand-in for the private Java runtime and the game as Windows builds them: a narrow `main`,
// so its arguments and environment arrive through the ANSI code page, as theirs do. It writes what
// it got to "<its own name>.args" in its working folder, one line each: "arg <text>" and
// "env <name>=<text>", and below each, for every path in it (the text after a "-D...=" and each ";"
// piece of a list that has a "\"), "path exists <piece>" or "path missing <piece>", checked with the narrow
// calls the real program would make. All in the ANSI bytes the program saw.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void write_paths(std::FILE* out, std::string text) {
    if (text.starts_with("-D")) {
        const std::size_t eq = text.find('=');
        if (eq == std::string::npos) return;
        text = text.substr(eq + 1);
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        // Only what names a file or folder below another: it has a folder separator.
        if (piece.find('\\') != std::string::npos) {
            const bool exists = GetFileAttributesA(piece.c_str()) != INVALID_FILE_ATTRIBUTES;
            std::fprintf(out, "path %s %s\n", exists ? "exists" : "missing", piece.c_str());
        }
        start = end + 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string stem = self;
    stem = stem.substr(stem.find_last_of("\\/") + 1);
    stem = stem.substr(0, stem.rfind('.'));
    std::FILE* out = std::fopen((stem + ".args.tmp").c_str(), "wb");
    if (!out) return 2;
    std::fprintf(out, "acp %u\n", GetACP());
    for (int i = 1; i < argc; ++i) {
        std::fprintf(out, "arg %s\n", argv[i]);
        write_paths(out, argv[i]);
    }
    for (const char* name : {"PATH", "KTR_ROOT", "KTR_JNI_QUIET", "ORVEL_LOG_FILE", "ORVEL_OFFLINE"}) {
        const char* value = std::getenv(name);
        if (!value) continue;
        std::fprintf(out, "env %s=%s\n", name, value);
        if (std::strcmp(name, "PATH") != 0) {
            write_paths(out, value);
        } else {
            // Only the two folders the launcher put first.
            std::string first(value);
            const std::size_t second = first.find(';', first.find(';') + 1);
            write_paths(out, first.substr(0, second));
        }
    }
    std::fclose(out);
    // Whole or not at all for the script that waits for it.
    return MoveFileExA((stem + ".args.tmp").c_str(), (stem + ".args").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                                                          : 3;
}
