// The page's entry point: the show in the web backend, its data the pack
// the page preloads at the root of emscripten's file system.
#include "platform/web/web_platform.h"
#include "shell/demo_driver.h"

int main()
{
    useWebPlatform();
    DemoOptions options;
    options.fullScreen = false;
    return demoMain(options);
}
