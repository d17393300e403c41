// A loaded module over libopenmpt, shared by both backends: read whole
// through the installed file callbacks, repeated forever, decoded on
// request, with the count of the times it has come to its end. Each module
// guards its decoder with a lock of its own, because the real-time backend
// decodes on the audio thread while the main thread reads the position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/platform_types.h"

struct openmpt_module;

struct MusicPosition {
    int order = -1;
    int row = -1;
    // Times the song has come to its end (libopenmpt's end of song: the
    // order list run out, or a jump back to a row already played) since it
    // was started from the beginning or a set position.
    int laps = 0;
    bool operator==(const MusicPosition&) const = default;
};

struct MusicModule {
    std::mutex lock;  // guards the decoder, the counts, the timeline and the loop
    openmpt_module* decoder = nullptr;
    // A second decoder of the same file that only answers song-time
    // questions, so that asking never disturbs the mixer of the one playing.
    openmpt_module* timeline = nullptr;
    // Orders [loopFirst, loopEnd) only, when loopFirst >= 0.
    int loopFirst = -1, loopEnd = -1;
    std::string name;
    // Since the start or the last seek: frames decoded, how often the song
    // ended, and the frames decoded before its first end.
    uint64_t decodedFrames = 0;
    int laps = 0;
    uint64_t firstEndFrame = 0;
};

// The callbacks loadMusicModule reads through; any null means plain files.
void setMusicFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                           MusicSeekCallback seek, MusicTellCallback tell);
// See soundSetFileOrigin in platform.h.
void setMusicFileOrigin(MusicOriginCallback origin, MusicOpenCallback openPlain, MusicRefusedCallback refused);

// Null, with one line on stderr naming the file and what is wrong with it,
// for a module that cannot be played. One read from a pack that cannot be
// played, or plays damaged, is read from the plain file instead when that
// plays; the lines say which copy was at fault.
MusicModule* loadMusicModule(const char* name);
void destroyMusicModule(MusicModule* module);

MusicPosition musicModulePosition(MusicModule& module);
// Song time of the module's position, in seconds from its start.
double musicModuleSeconds(MusicModule& module);

// Frames decoded since the start or the last seek, and how many of them
// belong to the song's first time through: all of them until it ends.
struct MusicProgress {
    uint64_t decoded = 0;
    uint64_t firstPass = 0;
};
MusicProgress musicModuleProgress(MusicModule& module);

// Decoding goes in chunks of this many frames (1.5 ms at 44.1 kHz), the
// granularity of the real-time backend's position stamps.
constexpr size_t MusicChunkFrames = 64;

// Decodes `frames` (at most MusicChunkFrames) stereo frames at `rate` into
// out as interleaved int16 (null: decoded and dropped); silence where the
// decoder runs dry. Returns the position after them. Where the song ends
// inside them it plays on from where it repeats, and the end is counted.
MusicPosition decodeMusicChunk(MusicModule& module, int rate, int16_t* out, size_t frames);

// Decodes `frames` frames chunk by chunk; onChunk(framesDoneSoFar, position
// after the chunk) follows each chunk.
template <typename OnChunk>
void decodeMusic(MusicModule& module, int rate, int16_t* out, size_t frames, OnChunk onChunk)
{
    for (size_t done = 0; done < frames;) {
        const size_t want = frames - done < MusicChunkFrames ? frames - done : MusicChunkFrames;
        const MusicPosition after = decodeMusicChunk(module, rate, out ? out + done * 2 : nullptr, want);
        done += want;
        onChunk(done, after);
    }
}

// Whether the song has row `row` in order `order`.
bool musicModuleHasPosition(MusicModule& module, int order, int row);
// False, leaving the module where it was, for a position the song lacks.
bool seekMusicModule(MusicModule& module, int order, int row);
void rewindMusicModule(MusicModule& module);
// See musicSetLoop in platform.h; decoding goes back within a chunk.
bool loopMusicModule(MusicModule& module, int firstOrder, int endOrder);
int musicModuleOrderCount(MusicModule& module);
// See musicSecondsAt in platform.h.
double musicModuleSecondsAt(MusicModule& module, int order, int row);
double musicModuleDuration(MusicModule& module);
