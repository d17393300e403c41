// A loaded module over libopenmpt, shared by both backends: read whole
// through the installed file callbacks, repeated forever, decoded on
// request. Each module guards its decoder with a lock of its own, because
// the real-time backend decodes on the audio thread while the main thread
// reads the position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/platform.h"

struct openmpt_module;

struct MusicPosition {
    int order = -1;
    int row = -1;
    bool operator==(const MusicPosition&) const = default;
};

struct MusicModule {
    std::mutex lock;  // guards decoder, timeline and the loop
    openmpt_module* decoder = nullptr;
    // A second decoder of the same file that only answers song-time
    // questions, so that asking never disturbs the mixer of the one playing.
    openmpt_module* timeline = nullptr;
    // Orders [loopFirst, loopEnd) only, when loopFirst >= 0.
    int loopFirst = -1, loopEnd = -1;
    std::string name;
};

// The callbacks loadMusicModule reads through; any null means plain files.
void setMusicFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                           MusicSeekCallback seek, MusicTellCallback tell);

// Null, with one line on stderr naming the file and what is wrong with it,
// for a module that cannot be played.
MusicModule* loadMusicModule(const char* name);
void destroyMusicModule(MusicModule* module);

MusicPosition musicModulePosition(MusicModule& module);

// Decoding goes in chunks of this many frames (1.5 ms at 44.1 kHz), the
// granularity of the real-time backend's position stamps.
constexpr size_t MusicChunkFrames = 64;

// Decodes `frames` (at most MusicChunkFrames) stereo frames at `rate` into
// out as interleaved int16 (null: decoded and dropped); silence where the
// decoder runs dry. Returns the position after them.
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
