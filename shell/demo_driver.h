// The demo driver: window, sound and data set-up, the loading phase, the
// one-second pause, the frame loop that lets the music's order pick the
// scene, and the shutdown. Depends on the platform layer, the archive, the
// renderer and the effects it is handed.
#pragma once

#include <functional>
#include <string>

#include "shell/scene_table.h"

class LoadingScreen;
class StepTimer;
struct BenchReport;

// A module position, as given on the command line.
struct SongPosition {
    int order = 0;
    int row = 0;
};

// "ORDER:ROW", as the command line takes it.
inline std::string positionText(SongPosition p) { return std::to_string(p.order) + ":" + std::to_string(p.row); }

// Whether the music at (order, row) is at or past p.
inline bool positionReached(int order, int row, SongPosition p)
{
    return order > p.order || (order == p.order && row >= p.row);
}

struct DemoOptions {
    bool fullScreen = true;
    bool hasFrom = false;  // start the music (and the table) here
    SongPosition from;
    bool hasUntil = false;  // end the run on the first frame at or past this
    SongPosition until;
    bool loopShow = false;  // at the song's wrap the show starts again instead of ending
    BenchReport* bench = nullptr;  // per-scene timings, when benchmarking
    StepTimer* steps = nullptr;    // and per drawing step
    // Only the music can end the run (offline no one presses Escape): a
    // module that cannot be loaded refuses the run.
    bool musicRequired = false;
};

// What the driver creates after the sound library is up, owns, and deletes.
struct DemoEffects {
    LoadingScreen* loading = nullptr;
    SceneEffects scenes{};
    // Puts what each scene keeps for the whole run back as loading left it,
    // for a scene the viewer plays again; empty: nothing to put back.
    std::function<void()> rewindScenes;
};

// The last module position read, also shown in the window title.
extern int currentOrder;
extern int currentRow;

// Runs the whole demo with the effects createEffects makes. Returns the exit
// status: 0 after a normal run, 1 when no window could be opened, 2 when the
// options do not fit the module, 128 + n when stop signal n ended it.
int runDemo(const DemoOptions& options, const std::function<DemoEffects()>& createEffects);

// The demo with its own scenes.
int demoMain(const DemoOptions& options);

// Counts frames and puts the frame rate and the module position in the
// window title about once a second.
void updateFrameStats();
// Back to the start values (tests run the driver more than once).
void resetFrameStats();
// The text last put in the window title.
const char* frameStatsTitle();
