// The page's entry point: the show in the web backend, its data the pack
// the page preloads at the root of emscripten's file system. The page may
// pass "--from ORDER[:ROW]" (index.html#from=ORDER:ROW), which plays up to
// there skipped as natively.
#include <emscripten.h>

#include <cstdio>
#include <cstring>

#include "platform/web/web_platform.h"
#include "shell/demo_driver.h"

int main(int argc, char** argv)
{
    useWebPlatform();
    DemoOptions options;
    options.fullScreen = false;
    if (argc == 3 && std::strcmp(argv[1], "--from") == 0) {
        int order = 0, row = 0;
        const int read = std::sscanf(argv[2], "%d:%d", &order, &row);
        if (read >= 1 && order >= 0 && row >= 0) {
            options.hasFrom = true;
            options.from = {order, row};
        } else {
            std::fprintf(stderr, "brastelwick: --from %s is no ORDER[:ROW]\n", argv[2]);
        }
    }
    const int status = demoMain(options);
    // The show is over: the page and its tests are told.
    EM_ASM(globalThis.brastelwickEnded = true);
    return status;
}
