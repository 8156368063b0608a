// Stand-in for the Python interpreter that runs build.py. It records how it was started in
// python_call.txt in its working folder (one line per argument, then "cwd=<folder>") and exits
// with the number written at the start of the script it was given (0 when there is none).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    std::ofstream record("python_call.txt", std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i)
        record << "arg=" << argv[i] << "\n";
    record << "cwd=" << std::filesystem::current_path().string() << "\n";
    record.close();

    int code = 0;
    if (argc > 1) {
        std::ifstream script(argv[1]);
        if (!(script >> code)) code = 0;
    }
    return code;
}
