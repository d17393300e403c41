#include "shell/demo_driver.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "archive/pack_file.h"
#include "archive/sound_file_callbacks.h"
#include "platform/platform.h"
#include "render/renderer.h"
#include "render/step_mark.h"
#include "shell/bench_report.h"
#include "shell/effect.h"
#include "shell/effect_gl_check.h"
#include "shell/loading_screen.h"
#include "shell/step_timer.h"

int currentOrder = 0;
int currentRow = 0;

namespace {

constexpr const char* DemoName = "Brastelwick";
constexpr const char* ModulePath = "data/beq2.it";
constexpr const char* PackPath = "data.pak.gz";
constexpr int DemoWidth = 800, DemoHeight = 600, DemoBits = 32;

struct FrameStats {
    float frames = 0;
    double lastTitleUpdate = 0;  // seconds of clock time; 0 so the first frame sets the title
    char title[52] = {};
};
FrameStats frameStats;

// Each scene's load, with the loading screen redrawn after it.
void loadScenes(LoadingScreen* loading, const DemoScenes& s, BenchReport* bench)
{
    Effect* const loadOrder[] = {s.title, s.boySurface, s.tunnelFlight, s.metaballTunnel,
                                 s.characterRoom, s.deadline, s.greetings};
    int index = 0;
    for (Effect* effect : loadOrder) {
        uint64_t begin = appWallMicros();
        if (effect) effect->load();
        if (bench) bench->recordLoad(index, appWallMicros() - begin);
        ++index;
        theRenderer->clear();
        if (loading) {
            loading->advance();
            loading->render(0.0f);
            checkEffectGLErrors(*loading);
        }
        swapAppBuffers();
    }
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

bool positionReached(int order, int row, SongPosition until)
{
    return order > until.order || (order == until.order && row >= until.row);
}

void shutDown(MusicModule* module, DemoEffects& effects)
{
    musicStopSong(module);
    musicFreeSong(module);
    soundClose();

    DemoScenes& s = effects.scenes;
    Effect* const unloadOrder[] = {s.boySurface, s.title, s.tunnelFlight, effects.loading,
                                   s.metaballTunnel, s.characterRoom, s.deadline, s.greetings};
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
    installSoundFileCallbacks();
    packOpenArchive(PackPath);  // without it every file comes from the data folder
    soundInit(44100, 64, 2);
    MusicModule* module = musicLoadSong(ModulePath);

    DemoEffects effects = createEffects();
    SceneTable table = makeSceneTable(effects.scenes);

    int current = 0;
    if (!module && options.musicRequired) {
        std::fprintf(stderr, "brastelwick: %s could not be loaded; there is nothing to capture\n", ModulePath);
        shutDown(module, effects);
        return 2;
    }
    if (options.hasFrom) {
        if (!module || !musicSetPosition(module, options.from.order, options.from.row)) {
            std::fprintf(stderr, "brastelwick: --from %d:%d is not a position of %s\n", options.from.order,
                         options.from.row, ModulePath);
            shutDown(module, effects);
            return 2;
        }
        current = sceneEntryForOrder(table, options.from.order);
    }

    showLoadingScreen(effects.loading);
    loadScenes(effects.loading, effects.scenes, options.bench);
    if (module) {
        double from = options.hasFrom ? musicSecondsAt(module, options.from.order, options.from.row) : 0.0;
        double to = options.hasUntil ? musicSecondsAt(module, options.until.order, options.until.row)
                                     : musicDurationSeconds(module);
        appExpectSecondsLeft(1.0 + std::max(0.0, to - from));
    }
    appSleep(1000);  // the last loading frame stays up for a second
    musicPlaySong(module);
    if (current != 0) theRenderer->issueCachedState();  // the scenes before it never ran
    if (table[current].effect) table[current].effect->start();

    uint32_t t0 = appTime();
    float effectStart = appTimeBetween(t0, appTime()) * 0.001f;

    while (appRunning) {
        uint64_t frameBegin = appWallMicros();
        uint64_t cpuBegin = appThreadCpuMicros();

        pumpAppMessages();
        float now = appTimeBetween(t0, appTime()) * 0.001f;
        theRenderer->clear();
        currentOrder = musicGetOrder(module);
        currentRow = musicGetRow(module);
        if (options.hasUntil && positionReached(currentOrder, currentRow, options.until)) break;
        // A song that repeats from a later order never reads order 0 again:
        // its first end closes the show as the terminator would.
        if (musicPlayedThrough(module)) {
            table[current].effect->stop();
            break;
        }

        // Exact equality of orders: an order the music skips leaves the
        // cursor where it is.
        if (currentOrder == table[current + 1].startOrder) {
            table[current].effect->stop();
            ++current;
            if (!table[current].effect) break;
            table[current].effect->start();
            effectStart = now;
        }

        Effect* effect = table[current].effect;
        if (options.steps) options.steps->beginFrame(current, frameBegin, cpuBegin);
        effect->setSync(currentOrder, currentRow);
        effect->render(now - effectStart);
        checkEffectGLErrors(*effect);
        markStep("swap");
        swapAppBuffers();
        updateFrameStats();

        if (options.bench) {
            // The software rasteriser works behind the swap; waiting for it
            // gives each frame its own time instead of piling it on a later one.
            glFinish();
            options.bench->recordFrame(current, appWallMicros() - frameBegin, appThreadCpuMicros() - cpuBegin);
        }
        if (options.steps) options.steps->endFrame();
    }

    shutDown(module, effects);
    return 0;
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
