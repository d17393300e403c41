// Module playback: the calls the driver makes of its sound library, over
// libopenmpt (decoding) and SDL2 (audio output). The module repeats forever;
// order and row are those of the sound being heard.
#pragma once

#include <cstdint>

struct MusicModule;

// File callbacks through which musicLoadSong reads the module.
using MusicOpenCallback = void* (*)(const char* name);          // null: cannot open
using MusicCloseCallback = void (*)(void* handle);
using MusicReadCallback = int (*)(void* buffer, int size, void* handle);  // bytes read
using MusicSeekCallback = int (*)(void* handle, int position, signed char mode);  // 0 set, 1 cur, 2 end
using MusicTellCallback = int (*)(void* handle);

void soundSetFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                           MusicSeekCallback seek, MusicTellCallback tell);

// Opens the audio output at mixRate (stereo). Where no device opens, music
// still advances in real time, silently, with one line on stderr.
bool soundInit(int mixRate, int channels, unsigned flags);
void soundClose();

MusicModule* musicLoadSong(const char* name);
bool musicPlaySong(MusicModule* module);
int musicGetOrder(MusicModule* module);  // -1 for a null module
int musicGetRow(MusicModule* module);    // -1 for a null module
bool musicStopSong(MusicModule* module);
bool musicFreeSong(MusicModule* module);

// --- Offline rendering, for capture mode and tests ------------------------
// With offline output on (before soundInit), no device is opened and the
// module advances only through soundRenderOffline; order and row are those
// of the audio rendered so far.
void soundUseOfflineOutput(bool on);
// Renders `frames` stereo frames of the playing module (interleaved int16)
// into out; silence when nothing plays. Returns frames written.
int soundRenderOffline(int16_t* out, int frames);
// Starts the module at (order, row); false when the order is past the song.
bool musicSetPosition(MusicModule* module, int order, int row);
int musicOrderCount(MusicModule* module);
// Song time of a position, in seconds from the start (the duration for an
// order past the end; -1 without a module). The playing position is kept.
double musicSecondsAt(MusicModule* module, int order, int row);
double musicDurationSeconds(MusicModule* module);
// Frames per device buffer (before soundInit; default 1024). A larger
// buffer means more decoded ahead of what is heard.
void soundSetDeviceBuffer(int frames);
