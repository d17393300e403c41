// Module playback over libopenmpt (decoding) and SDL2 (audio output). One
// module plays at a time; it repeats forever. Three outputs: an SDL audio
// device (the audio thread decodes, the main thread reads the position of
// what is heard), real time without a device (decoded silently on the main
// thread as appTime advances) and offline (decoded only on request).
#include "platform/music.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app_clock.h"
#include "platform/audio_position.h"

struct MusicModule {
    openmpt_module* decoder = nullptr;
    std::string name;
};

namespace {

// --- File access ------------------------------------------------------------

void* stdioOpen(const char* name) { return std::fopen(name, "rb"); }
void stdioClose(void* handle) { std::fclose(static_cast<FILE*>(handle)); }
int stdioRead(void* buffer, int size, void* handle)
{
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(std::max(size, 0)), static_cast<FILE*>(handle)));
}
int stdioSeek(void* handle, int position, signed char mode)
{
    const int whence = mode == 2 ? SEEK_END : mode == 1 ? SEEK_CUR : SEEK_SET;
    return std::fseek(static_cast<FILE*>(handle), position, whence);
}
int stdioTell(void* handle) { return static_cast<int>(std::ftell(static_cast<FILE*>(handle))); }

struct FileCallbacks {
    MusicOpenCallback open = stdioOpen;
    MusicCloseCallback close = stdioClose;
    MusicReadCallback read = stdioRead;
    MusicSeekCallback seek = stdioSeek;
    MusicTellCallback tell = stdioTell;
};
FileCallbacks soundFiles;

// A module file larger than this is taken for a broken size, not read.
constexpr int MaxModuleBytes = 64 << 20;

// --- Output state -------------------------------------------------------------

enum class Output { Closed, Device, Silent, Offline };

constexpr int DecodeChunkFrames = 64;  // stamp granularity, 1.5 ms at 44.1 kHz

// Guards the decoders and which module plays: the audio callback holds it
// while it decodes, the main thread while it starts, stops or seeks.
std::mutex soundDecodeMutex;
// Guards the stamps and the device timing, held only for short copies so
// that reading the position never waits for a decode.
std::mutex soundStampMutex;

Output soundOutput = Output::Closed;
bool soundOfflineRequested = false;
int soundRate = 44100;
int soundBufferFrames = 1024;
SDL_AudioDeviceID soundDevice = 0;
MusicModule* soundPlaying = nullptr;  // soundDecodeMutex

DeviceTiming soundTiming;      // soundStampMutex
PositionStamps soundStamps;    // soundStampMutex
MusicModule* soundStamped = nullptr;  // soundStampMutex: whose play the stamps follow

// Real time without a device.
uint32_t silentStartMs = 0;
uint64_t silentFramesDone = 0;

MusicPosition decoderPosition(const MusicModule* module)
{
    return {openmpt_module_get_current_order(module->decoder), openmpt_module_get_current_row(module->decoder)};
}

int16_t toSample(float value)
{
    return static_cast<int16_t>(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

// Decodes frames of the module into out (null: discard) in stamp-sized
// chunks; onChunk(framesDoneSoFar) follows each chunk. A decoder that runs
// dry leaves silence.
template <typename OnChunk>
void decodeFrames(MusicModule* module, int16_t* out, size_t frames, OnChunk onChunk)
{
    float chunk[DecodeChunkFrames * 2];
    size_t done = 0;
    while (done < frames) {
        const size_t want = std::min<size_t>(DecodeChunkFrames, frames - done);
        const size_t got = openmpt_module_read_interleaved_float_stereo(module->decoder, soundRate, want, chunk);
        std::fill(chunk + got * 2, chunk + want * 2, 0.0f);
        if (out)
            for (size_t i = 0; i < want * 2; ++i) out[done * 2 + i] = toSample(chunk[i]);
        done += want;
        onChunk(done);
    }
}

void audioCallback(void*, Uint8* stream, int length)
{
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t frames = static_cast<size_t>(length) / (2 * sizeof(int16_t));
    std::lock_guard decodeLock(soundDecodeMutex);
    uint64_t firstFrame;
    {
        std::lock_guard stampLock(soundStampMutex);
        firstFrame = soundTiming.deliveredFrames;
    }
    MusicModule* module = soundPlaying;
    if (module) {
        // Stamps of one callback are gathered and published with its timing,
        // so the reader never sees frames stamped but not yet delivered.
        std::array<std::pair<uint64_t, MusicPosition>, 256> pending;
        size_t pendingCount = 0;
        auto flush = [&] {
            std::lock_guard stampLock(soundStampMutex);
            for (size_t i = 0; i < pendingCount; ++i) soundStamps.push(pending[i].first, pending[i].second);
            pendingCount = 0;
        };
        decodeFrames(module, out, frames, [&](size_t done) {
            if (pendingCount == pending.size()) flush();
            pending[pendingCount++] = {firstFrame + done, decoderPosition(module)};
        });
        flush();
    } else {
        std::memset(stream, 0, static_cast<size_t>(length));
    }
    std::lock_guard stampLock(soundStampMutex);
    soundTiming.deliveredFrames = firstFrame + frames;
    soundTiming.callbackMicros = appWallMicros();
    soundTiming.started = true;
}

// Brings the silent real-time output up to appTime.
void catchUpSilent(MusicModule* module)
{
    const uint64_t elapsedMs = appTimeBetween(silentStartMs, appTime());
    const uint64_t target = elapsedMs * static_cast<uint64_t>(soundRate) / 1000u;
    if (target <= silentFramesDone) return;
    decodeFrames(module, nullptr, target - silentFramesDone, [](size_t) {});
    silentFramesDone = target;
}

MusicPosition positionOf(MusicModule* module)
{
    if (!module) return {};
    if (soundOutput == Output::Device) {
        {
            std::lock_guard stampLock(soundStampMutex);
            if (soundStamped == module) return soundStamps.at(audibleFrame(soundTiming, appWallMicros()));
        }
        std::lock_guard decodeLock(soundDecodeMutex);
        return decoderPosition(module);
    }
    std::lock_guard decodeLock(soundDecodeMutex);
    if (soundOutput == Output::Silent && soundPlaying == module) catchUpSilent(module);
    return decoderPosition(module);
}

std::vector<uint8_t> readModuleFile(const char* name, std::string& error)
{
    void* handle = soundFiles.open(name);
    if (!handle) {
        error = "cannot be opened";
        return {};
    }
    std::vector<uint8_t> bytes;
    soundFiles.seek(handle, 0, 2);
    const int size = soundFiles.tell(handle);
    soundFiles.seek(handle, 0, 0);
    if (size <= 0) {
        error = "is empty";
    } else if (size > MaxModuleBytes) {
        error = "is too large (" + std::to_string(size) + " bytes)";
    } else {
        bytes.resize(static_cast<size_t>(size));
        int done = 0;
        while (done < size) {
            const int got = soundFiles.read(bytes.data() + done, size - done, handle);
            if (got <= 0) break;
            done += got;
        }
        if (done < size) {
            error = "is truncated (read " + std::to_string(done) + " of " + std::to_string(size) + " bytes)";
            bytes.clear();
        }
    }
    soundFiles.close(handle);
    return bytes;
}

}  // namespace

void soundSetFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                           MusicSeekCallback seek, MusicTellCallback tell)
{
    if (!open || !close || !read || !seek || !tell) {
        soundFiles = FileCallbacks{};
        return;
    }
    soundFiles = FileCallbacks{open, close, read, seek, tell};
}

void soundUseOfflineOutput(bool on) { soundOfflineRequested = on; }

void soundSetDeviceBuffer(int frames) { soundBufferFrames = std::clamp(frames, 256, 32768); }

bool soundInit(int mixRate, int, unsigned)
{
    soundClose();
    if (mixRate < 8000 || mixRate > 192000) {
        std::fprintf(stderr, "sound: unusable mix rate %d\n", mixRate);
        return false;
    }
    soundRate = mixRate;
    {
        std::lock_guard stampLock(soundStampMutex);
        soundTiming = DeviceTiming{};
        soundStamped = nullptr;
    }
    if (soundOfflineRequested) {
        soundOutput = Output::Offline;
        return true;
    }
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = mixRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(soundBufferFrames);
        want.callback = audioCallback;
        SDL_AudioSpec have{};
        soundDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (soundDevice != 0) {
            {
                std::lock_guard stampLock(soundStampMutex);
                soundTiming.rate = mixRate;
                soundTiming.bufferFrames = have.samples;
                // The dummy driver consumes a buffer as it is handed over;
                // real drivers keep about one more queued in the hardware.
                const char* driver = SDL_GetCurrentAudioDriver();
                const bool direct = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
                soundTiming.latencyFrames = have.samples * (direct ? 1 : 2);
            }
            soundOutput = Output::Device;
            SDL_PauseAudioDevice(soundDevice, 0);
            return true;
        }
        reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        reason = SDL_GetError();
    }
    std::fprintf(stderr, "sound: no audio device (%s); the music advances silently\n", reason.c_str());
    soundOutput = Output::Silent;
    return false;
}

void soundClose()
{
    if (soundDevice != 0) {
        SDL_CloseAudioDevice(soundDevice);  // waits for a running callback
        soundDevice = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard decodeLock(soundDecodeMutex);
    soundPlaying = nullptr;
    soundOutput = Output::Closed;
    std::lock_guard stampLock(soundStampMutex);
    soundStamped = nullptr;
}

MusicModule* musicLoadSong(const char* name)
{
    if (!name) {
        std::fprintf(stderr, "music: no module name given\n");
        return nullptr;
    }
    std::string error;
    const std::vector<uint8_t> bytes = readModuleFile(name, error);
    if (bytes.empty()) {
        std::fprintf(stderr, "music: \"%s\" %s\n", name, error.c_str());
        return nullptr;
    }
    int code = 0;
    const char* message = nullptr;
    openmpt_module* decoder = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                 nullptr, openmpt_error_func_ignore, nullptr, &code,
                                                                 &message, nullptr);
    if (!decoder) {
        std::fprintf(stderr, "music: \"%s\" is not a playable module (%s)\n", name,
                     message && *message ? message : "unknown format");
        openmpt_free_string(message);
        return nullptr;
    }
    openmpt_free_string(message);
    if (openmpt_module_get_num_orders(decoder) <= 0) {
        std::fprintf(stderr, "music: \"%s\" has no pattern orders\n", name);
        openmpt_module_destroy(decoder);
        return nullptr;
    }
    openmpt_module_set_repeat_count(decoder, -1);
    openmpt_module_ctl_set_integer(decoder, "dither", 0);
    auto* module = new MusicModule;
    module->decoder = decoder;
    module->name = name;
    return module;
}

bool musicPlaySong(MusicModule* module)
{
    if (!module || soundOutput == Output::Closed) return false;
    std::lock_guard decodeLock(soundDecodeMutex);
    soundPlaying = module;
    silentStartMs = appTime();
    silentFramesDone = 0;
    std::lock_guard stampLock(soundStampMutex);
    // The next callback starts at the frame after everything delivered.
    soundStamps.reset(soundTiming.deliveredFrames, decoderPosition(module));
    soundStamped = module;
    return true;
}

int musicGetOrder(MusicModule* module) { return positionOf(module).order; }

int musicGetRow(MusicModule* module) { return positionOf(module).row; }

bool musicStopSong(MusicModule* module)
{
    if (!module) return false;
    std::lock_guard decodeLock(soundDecodeMutex);
    if (soundPlaying != module) return false;
    soundPlaying = nullptr;
    // Stopped means back to the start, where a new play begins.
    openmpt_module_set_position_order_row(module->decoder, 0, 0);
    std::lock_guard stampLock(soundStampMutex);
    soundStamped = nullptr;
    return true;
}

bool musicFreeSong(MusicModule* module)
{
    if (!module) return false;
    musicStopSong(module);
    openmpt_module_destroy(module->decoder);
    delete module;
    return true;
}

int soundRenderOffline(int16_t* out, int frames)
{
    if (!out || frames <= 0) return 0;
    std::lock_guard decodeLock(soundDecodeMutex);
    const size_t count = static_cast<size_t>(frames);
    if (soundOutput == Output::Offline && soundPlaying)
        decodeFrames(soundPlaying, out, count, [](size_t) {});
    else
        std::fill(out, out + count * 2, int16_t{0});
    return frames;
}

bool musicSetPosition(MusicModule* module, int order, int row)
{
    if (!module || order < 0 || row < 0) return false;
    std::lock_guard decodeLock(soundDecodeMutex);
    openmpt_module* decoder = module->decoder;
    if (order >= openmpt_module_get_num_orders(decoder)) return false;
    const int pattern = openmpt_module_get_order_pattern(decoder, order);
    if (pattern < 0 || pattern >= openmpt_module_get_num_patterns(decoder)) return false;
    if (row >= openmpt_module_get_pattern_num_rows(decoder, pattern)) return false;
    openmpt_module_set_position_order_row(decoder, order, row);
    if (soundPlaying == module) {
        // Silent output: time counts on from here. A device keeps its stamps:
        // what it still has queued was decoded before the jump.
        silentStartMs = appTime();
        silentFramesDone = 0;
    }
    return true;
}

int musicOrderCount(MusicModule* module)
{
    if (!module) return 0;
    std::lock_guard decodeLock(soundDecodeMutex);
    return openmpt_module_get_num_orders(module->decoder);
}

double musicSecondsAt(MusicModule* module, int order, int row)
{
    if (!module || order < 0 || row < 0) return -1;
    std::lock_guard decodeLock(soundDecodeMutex);
    openmpt_module* decoder = module->decoder;
    if (order >= openmpt_module_get_num_orders(decoder)) return openmpt_module_get_duration_seconds(decoder);
    // libopenmpt tells the time of a position only by going there.
    const double here = openmpt_module_get_position_seconds(decoder);
    const double there = openmpt_module_set_position_order_row(decoder, order, row);
    openmpt_module_set_position_seconds(decoder, here);
    return there;
}

double musicDurationSeconds(MusicModule* module)
{
    if (!module) return 0;
    std::lock_guard decodeLock(soundDecodeMutex);
    return openmpt_module_get_duration_seconds(module->decoder);
}
