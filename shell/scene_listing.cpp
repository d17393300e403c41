// Depends on the scene list, the platform's music (the module's timing) and
// the data archive the module is read from.
#include "shell/scene_listing.h"

#include <cmath>
#include <cstdio>

#include "archive/pack_file.h"
#include "archive/sound_file_callbacks.h"
#include "effects/scene_list.h"
#include "platform/platform.h"
#include "shell/demo_data.h"

namespace {

// Rounds to whole hundredths before splitting, so that a carry reaches the minutes: 59.999 becomes
// 6000 hundredths and prints as 1:00.00, not 0:60.00. Minutes are not folded into hours.
std::string clockText(double seconds)
{
    const long long hundredths = std::llround(seconds * 100);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

}  // namespace

// Empty only for a null module, since the heading is always there otherwise; listScenes() tells a
// failed load by that.
std::string sceneListing(MusicModule* module)
{
    if (!module) return {};
    std::string out = "scene              order  start      seconds\n";
    char line[128];
    for (const auto& scene : SceneList) {
        const double at = musicSecondsAt(module, scene.firstOrder, 0);
        std::snprintf(line, sizeof line, "%-18s %5d  %-9s %8.2f\n", scene.name, scene.firstOrder, clockText(at).c_str(), at);
        out += line;
    }
    const double length = musicDurationSeconds(module);
    std::snprintf(line, sizeof line, "%-18s %5s  %-9s %8.2f\n", "(the song's end)", "", clockText(length).c_str(), length);
    return out + line;
}

int listScenes()
{
    // The order matters: the archive is open while the module loads, and the listing is built as a
    // string of its own before the module it asks is freed.
    installSoundFileCallbacks();
    packOpenArchive(DemoPackPath);
    MusicModule* module = musicLoadSong(DemoModulePath);
    const std::string listing = sceneListing(module);
    musicFreeSong(module);
    packCloseArchive();
    if (listing.empty()) {
        std::fprintf(stderr, "brastelwick: %s could not be loaded: the scenes' times come from it\n", DemoModulePath);
        return 2;
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
}
