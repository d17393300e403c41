// Entry point: reads the command line and hands over to the driver.
#include <cstdio>
#include <string>

#include "shell/bench_report.h"
#include "shell/command_line.h"
#include "shell/demo_driver.h"

int main(int argc, char** argv)
{
    CommandLine cl;
    std::string error;
    if (!parseCommandLine(argc, argv, cl, error)) {
        std::fprintf(stderr, "brastelwick: %s\n\n%s", error.c_str(), usageText);
        return 2;
    }
    if (cl.help) {
        std::fputs(usageText, stdout);
        return 0;
    }

    DemoOptions options;
    options.fullScreen = !cl.window;
    options.hasFrom = cl.hasFrom;
    options.from = cl.from;
    options.hasUntil = cl.hasUntil;
    options.until = cl.until;
    BenchReport bench;
    if (cl.bench) options.bench = &bench;

    int status = demoMain(options);
    if (cl.bench && status == 0) bench.print(stdout);
    return status;
}
