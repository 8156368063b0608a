// The launcher as the first-frame bench starts it: the product's window, which says on standard
// output when its first frame is on the screen and closes when standard input ends.
#include "app/desktop_window_gui.h"

#include <cstdio>

int main() {
    launcher::DesktopWindowOptions options;
    options.after_first_present = [] {
        std::printf("presented\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return true;
    };
    return launcher::run_desktop_window(options);
}
