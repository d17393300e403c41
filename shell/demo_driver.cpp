#include "shell/demo_driver.h"

#include <GL/gl.h>

#include <cstdio>

#include "archive/pack_file.h"
#include "archive/sound_file_callbacks.h"
#include "effects/effect.h"
#include "platform/platform.h"
#include "platform/raster_cut.h"
#include "platform/stop_signals.h"
#include "render/gl_state_snapshot.h"
#include "render/picture_size.h"
#include "render/random.h"
#include "render/render_texture.h"
#include "render/renderer.h"
#include "render/step_mark.h"
#include "shell/bench_report.h"
#include "shell/demo_data.h"
#include "shell/effect_gl_check.h"
#include "shell/heap_policy.h"
#include "shell/loading_screen.h"
#include "shell/step_timer.h"
#include "shell/skip_ahead.h"
#include "shell/viewer_control.h"

int currentOrder = 0;
int currentRow = 0;

namespace {

constexpr const char* DemoName = "Brastelwick";
constexpr int DemoWidth = 800, DemoHeight = 600, DemoBits = 32;
// A pass of the paused loop shows the kept frame and waits this long.
constexpr uint32_t PausedPassMs = 15;

struct FrameStats {
    float frames = 0;
    double lastTitleUpdate = 0;  // seconds of clock time; 0 so the first frame sets the title
    char title[52] = {};
};
FrameStats frameStats;

// Each scene's load, in the scene list's load order, with the loading
// screen redrawn after it.
CaptureAreas loadScenes(LoadingScreen* loading, const SceneEffects& scenes, BenchReport* bench)
{
    CaptureAreas areas{};
    takeRenderTextureCaptureArea();
    for (const int entry : SceneLoadOrder) {
        Effect* effect = scenes[entry];
        uint64_t begin = appWallMicros();
        if (effect) effect->load();
        if (bench) bench->recordLoad(entry, appWallMicros() - begin);
        const CaptureArea area = takeRenderTextureCaptureArea();
        if (effect) areas[entry] = {area.x, area.y, area.width, area.height};
        theRenderer->clear();
        if (loading) {
            loading->advance();
            loading->render(0.0f);
            checkEffectGLErrors(*loading);
        }
        swapAppBuffers();
    }
    return areas;
}

void showLoadingScreen(LoadingScreen* loading)
{
    theRenderer->clear();
    if (loading) {
        loading->load();
        loading->start();
        loading->render(0.0f);
        checkEffectGLErrors(*loading);
    }
    swapAppBuffers();
}

void shutDown(MusicModule* module, DemoEffects& effects)
{
    musicStopSong(module);
    musicFreeSong(module);
    soundClose();

    Effect* unloadOrder[SceneCount + 1] = {};
    unloadOrder[LoadingScreenUnloadRank] = effects.loading;
    for (int entry = 0; entry < SceneCount; ++entry) unloadOrder[SceneList[entry].unloadRank] = effects.scenes[entry];
    for (Effect* effect : unloadOrder)
        if (effect) effect->unload();
    for (Effect* effect : unloadOrder) delete effect;
    effects = {};

    packCloseArchive();
}

}  // namespace

int runDemo(const DemoOptions& options, const std::function<DemoEffects()>& createEffects)
{
    unsigned flags = AppFlagOpenGL | (options.fullScreen ? AppFlagFullScreen : 0u);
    if (!createAppWindow(DemoName, DemoWidth, DemoHeight, DemoBits, flags)) {
        // Nothing could be shown: loading the scenes would only report
        // every picture as unreadable.
        std::fprintf(stderr, "brastelwick: could not open the %dx%d window with an OpenGL context\n", DemoWidth,
                     DemoHeight);
        return 1;
    }
    theRenderer->init(DemoWidth, DemoHeight, DemoBits, 0);
    applyPictureLineWidths();
    installSoundFileCallbacks();
    packOpenArchive(DemoPackPath);  // without it every file comes from the data folder
    soundInit(44100, 64, 2);
    MusicModule* module = musicLoadSong(DemoModulePath);

    DemoEffects effects = createEffects();
    SceneTable table = makeSceneTable(effects.scenes);

    if (!module && options.musicRequired) {
        std::fprintf(stderr, "brastelwick: %s could not be loaded; there is nothing to capture\n", DemoModulePath);
        shutDown(module, effects);
        return 2;
    }
    if (options.hasFrom && !musicHasPosition(module, options.from.order, options.from.row)) {
        std::fprintf(stderr, "brastelwick: --from %d:%d is not a position of %s\n", options.from.order,
                     options.from.row, DemoModulePath);
        shutDown(module, effects);
        return 2;
    }

    if (options.hasUntil && module &&
        musicSecondsAt(module, options.until.order, options.until.row) >= musicDurationSeconds(module))
        std::fprintf(stderr, "brastelwick: --until %d:%d is past the end of %s: the %s ends with the song\n",
                     options.until.order, options.until.row, DemoModulePath, options.musicRequired ? "capture" : "show");

    // A run from a position skips its loading frames too.
    if (options.hasFrom) appSkipFrames({});
    showLoadingScreen(effects.loading);
    SkipAhead skip(table, loadScenes(effects.loading, effects.scenes, options.bench));
    if (options.hasFrom) skip.to(options.from);
    // Every scene has what it needs from the pack now: its unpacked bytes
    // would only sit in memory through the show.
    packDropUnpacked();
    returnFreedHeapMemory();
    if (module) {
        double to = options.hasUntil ? musicSecondsAt(module, options.until.order, options.until.row)
                                     : musicDurationSeconds(module);
        appExpectSecondsLeft(1.0 + to);
    }
    appSleep(1000);  // the last loading frame stays up for a second
    musicPlaySong(module);
    SceneCursor cursor;
    // The show started over begins as it first began: in the same GL state,
    // with the same random draws to come. The cut of a skip under way is no
    // part of that state: taken with it, it would come back with every new
    // start and hide the show for good.
    GLStateSnapshot showStart;
    outsideRasterCut([&] { showStart.take(); });
    const uint32_t showStartRandom = randomState();
    const auto rewind = [&](int entry) {
        if (entry == 0) {
            outsideRasterCut([&] { showStart.restore(); });
            randomSeed(showStartRandom);
        }
        if (effects.rewindScenes) effects.rewindScenes();
    };
    if (table[cursor.current].effect) table[cursor.current].effect->start();

    uint32_t t0 = appTime();
    cursor.effectStart = appTimeBetween(t0, appTime()) * 0.001f;
    ViewerControl viewer(table, module, skip, rewind, options.loopShow);

    while (appRunning) {
        uint64_t frameBegin = appWallMicros();
        uint64_t cpuBegin = appThreadCpuMicros();

        pumpAppMessages();
        float now = appTimeBetween(t0, appTime()) * 0.001f;
        viewer.takeCommands(cursor, now, currentOrder);
        if (!viewer.drawsFrame()) {
            appSetViewerStatus(viewer.status(cursor, currentOrder, currentRow));
            appShowHeldFrame();
            appSleep(PausedPassMs);
            continue;
        }
        const MusicReading music = musicRead(module);
        currentOrder = music.order;
        currentRow = music.row;
        viewer.adjustPosition(currentOrder, currentRow);
        if (options.hasUntil && positionReached(currentOrder, currentRow, options.until)) break;
        viewer.followLoop(cursor, currentOrder, currentRow, now);
        // A song that repeats from a later order never reads order 0 again:
        // its first end closes the show as the terminator would (--loop
        // plays on, restarting at the wrap to order 0).
        if (!options.loopShow && music.playedThrough) {
            table[cursor.current].effect->stop();
            break;
        }
        // Exact equality of orders: an order the music skips leaves the
        // cursor where it is.
        const int current = cursor.current;
        const bool switching = currentOrder == table[current + 1].startOrder;
        skip.beforeFrame(currentOrder, currentRow, switching ? current + 1 : current);
        theRenderer->clear();

        if (switching) {
            if (table[current + 1].effect)
                switchScene(table, cursor, current + 1, now);
            else if (viewer.restartsAtEnd(cursor, now))
                theRenderer->clear();  // in the colour the show began with
            else {
                table[current].effect->stop();
                break;
            }
        }

        Effect* effect = table[cursor.current].effect;
        // Frames skipped on the way to a --from position are not timed.
        if (options.steps && !appSkippingFrames()) options.steps->beginFrame(cursor.current, frameBegin, cpuBegin);
        effect->setSync(currentOrder, currentRow);
        effect->render(now - cursor.effectStart);
        checkEffectGLErrors(*effect);
        appSetViewerStatus(viewer.status(cursor, currentOrder, currentRow));
        markStep("swap");
        swapAppBuffers();
        if (!appSkippingFrames()) updateFrameStats();

        if (options.bench && !appSkippingFrames()) {
            // The software rasteriser works behind the swap; waiting for it
            // gives each frame its own time instead of piling it on a later one.
            glFinish();
            options.bench->recordFrame(cursor.current, appWallMicros() - frameBegin, appThreadCpuMicros() - cpuBegin);
        }
        if (options.steps) options.steps->endFrame();
    }

    shutDown(module, effects);
    // A run stopped from outside says so to whoever started it, as a shell does.
    return stopSignal() != 0 ? 128 + stopSignal() : 0;
}

void updateFrameStats()
{
    double t = appTime() * 0.001;
    frameStats.frames += 1;
    if (t - frameStats.lastTitleUpdate > 1.0) {
        frameStats.lastTitleUpdate = t;
        std::snprintf(frameStats.title, sizeof frameStats.title, "Current Frames Per Second: %d (%i, %i)",
                      static_cast<int>(frameStats.frames), currentOrder, currentRow);
        setAppTitle(frameStats.title);
        frameStats.frames = 0;
    }
}

void resetFrameStats() { frameStats = {}; }

const char* frameStatsTitle() { return frameStats.title; }
