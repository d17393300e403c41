// title_frames: renders the loading screen and the title on an offscreen
// window into PNG files, to look at. The title runs on a fixed-step clock
// with the rows advancing at the module's pace; the first frame at each
// asked row is saved.
//   title_frames [--data DIR] [--out DIR] [--fps F] [--rows-per-second R] [row...]
// DIR holds data/ (default: the current folder); without its pictures the
// stand-ins of the rendered tests are used. Rows default to 0 10 25 60 100 120.
// Depends on: effects, shell (loading screen), render, platform, GL, DevIL.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/title_effect.h"
#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "render/renderer.h"
#include "shell/loading_screen.h"
#include "tests/effects/frame_pictures.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    fs::path data = ".";
    fs::path out = "title_frames";
    double fps = 60;
    double rowsPerSecond = 2.0 * 125 / (5 * 6);  // tempo 125, speed 6
    std::vector<int> rows;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--data" && hasValue) o.data = argv[++i];
        else if (a == "--out" && hasValue) o.out = argv[++i];
        else if (a == "--fps" && hasValue) o.fps = std::atof(argv[++i]);
        else if (a == "--rows-per-second" && hasValue) o.rowsPerSecond = std::atof(argv[++i]);
        else if (!a.empty() && a[0] != '-') o.rows.push_back(std::atoi(a.c_str()));
        else return false;
    }
    if (o.rows.empty()) o.rows = {0, 10, 25, 60, 100, 120};
    return o.fps > 0 && o.rowsPerSecond > 0;
}

bool save(const fs::path& path)
{
    const bool ok = saveFrame(readFrame(appWidth, appHeight), path.string());
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: title_frames [--data DIR] [--out DIR] [--fps F] [--rows-per-second R] [row...]\n");
        return 2;
    }
    std::string platformError;
    if (!useOfflinePlatform(OfflineSettings{}, platformError)) {
        std::fprintf(stderr, "title_frames: %s\n", platformError.c_str());
        return 1;
    }
    startImageLibrary();
    std::error_code error;
    fs::create_directories(o.out, error);
    o.out = fs::absolute(o.out);
    const char* pictures[] = {"data/inicio/fondo.png", "data/inicio/bwk.png", "data/inicio/nombredemo.png",
                              "data/loaderfondo.jpg"};
    for (const char* p : pictures) {
        if (fs::exists(o.data / p)) continue;
        std::fprintf(stderr, "%s: missing, using stand-in pictures\n", (o.data / p).c_str());
        o.data = o.out / "standin";
        if (!writeStandInPictures(o.data.string())) return 1;
        break;
    }
    fs::current_path(o.data);

    if (!createAppWindow("Brastelwick", 800, 600, 32, AppFlagOpenGL)) return 1;
    theRenderer->init(800, 600, 32, 0);

    LoadingScreen loading;
    loading.load();
    loading.start();
    for (int k = 0; k <= LoadingScreen::DefaultProgressSteps; ++k) {
        theRenderer->clear();
        loading.render(0.0f);
        if (k == 0 || k == 3 || k == LoadingScreen::DefaultProgressSteps)
            save(o.out / ("loading_" + std::to_string(k) + ".png"));
        swapAppBuffers();
        loading.advance();
    }

    TitleEffect title;
    title.load();
    title.start();
    size_t next = 0;
    for (long frame = 0; next < o.rows.size(); ++frame) {
        const double t = frame / o.fps;
        const int row = static_cast<int>(t * o.rowsPerSecond);
        if (row > o.rows.back() + 1) break;
        theRenderer->clear();
        title.setSync(0, row);
        title.render(static_cast<float>(t));
        while (next < o.rows.size() && row >= o.rows[next]) {
            char name[64];
            std::snprintf(name, sizeof name, "title_row_%03d.png", o.rows[next]);
            std::printf("row %d at t %.3f: name alpha %.3f, logo alpha %.3f\n", row, t, titleRunState.nameAlpha,
                        titleRunState.logoAlpha);
            save(o.out / name);
            ++next;
        }
        swapAppBuffers();
    }
    destroyAppWindow();
    return 0;
}
