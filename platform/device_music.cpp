// Module playback to an SDL audio device, the position of what is heard,
// and the silent output. Depends on SDL2 (audio), the module decoder and
// the position stamps.
#include "platform/device_music.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

// The clamp keeps the buffer within 256 to 32768 frames, so that open can put it in SDL's 16-bit
// sample count unchanged; 100 becomes 256.
DeviceMusic::DeviceMusic(Clock clock, int bufferFrames)
    : clock_(clock), bufferFrames_(std::clamp(bufferFrames, 256, 32768))
{
}

DeviceMusic::~DeviceMusic() { close(); }

bool DeviceMusic::open(int rate)
{
    // A second open starts over: the old device goes first and the module playing is forgotten, so
    // play has to be called again.
    close();
    // A refused rate leaves the output Closed, so play fails too; a missing device also returns
    // false but leaves it Silent, where play works.
    if (rate < 8000 || rate > 192000) {
        std::fprintf(stderr, "sound: unusable mix rate %d\n", rate);
        return false;
    }
    rate_ = rate;
    {
        std::lock_guard stampLock(stampMutex_);
        timing_ = DeviceTiming{};
        stamped_ = nullptr;
    }
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(bufferFrames_);
        want.callback = audioCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ != 0) {
            {
                // SDL opens a device paused, so the timing is complete before the first callback,
                // which cannot come until the unpause below.
                std::lock_guard stampLock(stampMutex_);
                timing_.rate = rate;
                timing_.bufferFrames = have.samples;
                // The dummy driver consumes a buffer as it is handed over;
                // real drivers keep about one more queued in the hardware.
                const char* driver = SDL_GetCurrentAudioDriver();
                const bool direct = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
                // With 1024 frames granted, the latency is 2048 on a real driver and 1024 on a
                // direct one.
                timing_.latencyFrames = have.samples * (direct ? 1 : 2);
            }
            output_ = Output::Device;
            SDL_PauseAudioDevice(device_, 0);
            return true;
        }
        reason = SDL_GetError();
        // Balances the init here because close only does so when device_ is set. The reason is
        // copied first, as later SDL calls may replace it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        reason = SDL_GetError();
    }
    std::fprintf(stderr, "sound: no audio device (%s); the music advances silently\n", reason.c_str());
    output_ = Output::Silent;
    return false;
}

void DeviceMusic::close()
{
    if (device_ != 0) {
        // Has to come before playingMutex_ is taken: this call waits for the callback, and the
        // callback waits for that mutex.
        SDL_CloseAudioDevice(device_);  // waits for a running callback
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard playingLock(playingMutex_);
    playing_ = nullptr;
    output_ = Output::Closed;
    std::lock_guard stampLock(stampMutex_);
    stamped_ = nullptr;
}

void DeviceMusic::audioCallback(void* self, uint8_t* stream, int length)
{
    // A stereo frame is 4 bytes, so a length of 4096 is 1024 frames.
    static_cast<DeviceMusic*>(self)->fill(reinterpret_cast<int16_t*>(stream),
                                          static_cast<size_t>(length) / (2 * sizeof(int16_t)));
}

void DeviceMusic::fill(int16_t* out, size_t frames)
{
    // Where both mutexes are held, playingMutex_ is taken first, here as in close, play and stop;
    // the reverse order could deadlock.
    std::lock_guard playingLock(playingMutex_);
    uint64_t firstFrame;
    {
        std::lock_guard stampLock(stampMutex_);
        firstFrame = timing_.deliveredFrames;
    }
    if (playing_) {
        // Stamps of one callback are gathered and published with its timing,
        // so the reader never sees frames stamped but not yet delivered.
        std::array<std::pair<uint64_t, MusicPosition>, 256> pending;
        size_t pendingCount = 0;
        auto flush = [&] {
            std::lock_guard stampLock(stampMutex_);
            for (size_t i = 0; i < pendingCount; ++i) stamps_.push(pending[i].first, pending[i].second);
            pendingCount = 0;
        };
        // Stamps count from the opening of the device: with 4096 frames delivered before, a done
        // of 512 is stamped 4608.
        decodeMusic(*playing_, rate_, out, frames, [&](size_t done, MusicPosition after) {
            if (pendingCount == pending.size()) flush();
            pending[pendingCount++] = {firstFrame + done, after};
        });
        flush();
    } else {
        std::memset(out, 0, frames * 2 * sizeof(int16_t));
    }
    std::lock_guard stampLock(stampMutex_);
    // Silence counts as delivered too, so the stamps of a later play still line up with the
    // device.
    timing_.deliveredFrames = firstFrame + frames;
    timing_.callbackMicros = appWallMicros();
    timing_.started = true;
}

// The caller holds playingMutex_. Decoding to a null buffer only moves the module on.
void DeviceMusic::catchUpSilent(MusicModule& module)
{
    const uint64_t elapsedMs = appTimeBetween(silentStartMs_, clock_());
    // Worked out from the start each time, so rounding does not add up: at 44100, 1 ms gives 44
    // frames, but 10 ms gives 441 however many calls came between.
    const uint64_t target = elapsedMs * static_cast<uint64_t>(rate_) / 1000u;
    // Also keeps the unsigned subtraction below from wrapping.
    if (target <= silentFramesDone_) return;
    decodeMusic(module, rate_, nullptr, target - silentFramesDone_, [](size_t, MusicPosition) {});
    silentFramesDone_ = target;
}

// Starts from wherever the module stands, without rewinding. Only the pointer is kept, so the
// module has to live until stop, close or another play.
bool DeviceMusic::play(MusicModule& module)
{
    if (output_ == Output::Closed) return false;
    std::lock_guard playingLock(playingMutex_);
    playing_ = &module;
    silentStartMs_ = clock_();
    silentFramesDone_ = 0;
    const MusicPosition start = musicModulePosition(module);
    std::lock_guard stampLock(stampMutex_);
    // The next callback starts at the frame after everything delivered.
    stamps_.reset(timing_.deliveredFrames, start);
    stamped_ = &module;
    return true;
}

bool DeviceMusic::stop(MusicModule& module)
{
    // Waits for a decode in progress, so the rewind cannot collide with the callback.
    std::lock_guard playingLock(playingMutex_);
    if (playing_ != &module) return false;
    playing_ = nullptr;
    rewindMusicModule(module);
    std::lock_guard stampLock(stampMutex_);
    stamped_ = nullptr;
    return true;
}

MusicPosition DeviceMusic::position(MusicModule& module)
{
    if (output_ == Output::Device) {
        std::lock_guard stampLock(stampMutex_);
        // A module without stamps falls through to its own decoder position.
        if (stamped_ == &module) return stamps_.at(audibleFrame(timing_, appWallMicros()));
    }
    if (output_ == Output::Silent) {
        std::lock_guard playingLock(playingMutex_);
        if (playing_ == &module) catchUpSilent(module);
    }
    return musicModulePosition(module);
}

bool DeviceMusic::setPosition(MusicModule& module, int order, int row)
{
    if (!seekMusicModule(module, order, row)) return false;
    std::lock_guard playingLock(playingMutex_);
    if (playing_ == &module) {
        // Silent output: time counts on from here. A device keeps its stamps:
        // what it still has queued was decoded before the jump.
        silentStartMs_ = clock_();
        // Reset together with the clock: an old count of 44100 frames at that rate would hold the
        // music still for a second.
        silentFramesDone_ = 0;
    }
    return true;
}

void DeviceMusic::pause(bool paused)
{
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}
