// Renders one pass of a module through the platform's module decoder (the
// one the offline backend renders with), small chunks at a time, noting
// where the position moves on.
#include "tests/content/show_audio.h"

#include <algorithm>

#include "platform/music_module.h"
#include "platform/platform.h"

namespace {

constexpr int chunkFrames = 16;
// A song longer than this is taken for one that never loops back.
constexpr double longestSongSeconds = 600;

}  // namespace

ShowAudio renderShowAudio(const char* path, int rate)
{
    ShowAudio show;
    show.audio.rate = rate;
    MusicModule* module = musicLoadSong(path);
    if (!module) {
        show.problem = std::string(path) + " does not play";
    } else {
        show.orders = musicOrderCount(module);
        const size_t limit = size_t(longestSongSeconds * rate);
        int16_t chunk[chunkFrames * 2];
        const MusicPosition start = musicModulePosition(*module);
        show.rows.push_back({start.order, start.row, 0});
        size_t frame = 0;
        bool looped = false;
        while (!looped && frame < limit) {
            const MusicPosition at = decodeMusicChunk(*module, rate, chunk, chunkFrames);
            for (int i = 0; i < chunkFrames; ++i) {
                show.audio.left.push_back(chunk[2 * i] / 32768.0f);
                show.audio.right.push_back(chunk[2 * i + 1] / 32768.0f);
            }
            const int order = at.order, row = at.row;
            const ShowRow& last = show.rows.back();
            if (order != last.order || row != last.row) {
                // Back at the first order after the last: the song starts over.
                looped = order < last.order;
                if (!looped) show.rows.push_back({order, row, frame});
            }
            frame += chunkFrames;
        }
        if (!looped) show.problem = std::string(path) + " never starts over";
        // The chunk in which the song started over belongs to the next pass.
        show.audio.left.resize(frame - chunkFrames);
        show.audio.right.resize(frame - chunkFrames);
        for (const ShowRow& r : show.rows) show.rowsPerOrder = std::max(show.rowsPerOrder, r.row + 1);
    }
    musicFreeSong(module);
    return show;
}
