// Module playback to an SDL audio device, the position of what is heard,
// and the silent output. Depends on SDL2 (audio), the module decoder, the
// position stamps and heard-frame clock, the wall pacing and the PulseAudio
// latency probe.
#include "platform/realtime/device_music.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/wall_clock.h"

namespace {

constexpr int FrameBytes = 2 * sizeof(int16_t);

// How long a callback waits for the server's answer to its question: a
// local server answers in a fraction of a millisecond, a busy one in a few.
constexpr int AnswerWaitMicros = 5000;

bool driverIs(const char* driver, const char* name) { return driver && std::strcmp(driver, name) == 0; }

// SDL's disk driver writes each buffer through the C library's file
// buffer of one block of the file system; a buffer of exactly one block
// would wait there for the next. One of two blocks or more goes straight
// to the file.
int diskBufferFrames(int bufferFrames)
{
    const char* path = SDL_getenv("SDL_DISKAUDIOFILE");
    std::string folder = path && *path ? path : "sdlaudio.raw";
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
    struct stat info{};
    if (stat(folder.c_str(), &info) != 0 || info.st_blksize <= 0) return bufferFrames;
    const int blockFrames = static_cast<int>(info.st_blksize / FrameBytes);
    const int blocks = std::max(2, (bufferFrames + blockFrames - 1) / blockFrames);
    return std::min(blocks * blockFrames, 32768);
}

}  // namespace

void scaleSamples(int16_t* samples, size_t count, int volume)
{
    if (volume >= 100) return;
    const int gain = std::max(volume, 0);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] * gain / 100);
}

bool audioDeviceNames(std::vector<std::string>& names, std::string& error)
{
    names.clear();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    if (count < 0) error = std::string("the ") + SDL_GetCurrentAudioDriver() + " sound driver cannot list its devices";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return count >= 0;
}

DeviceMusic::DeviceMusic(Clock clock, int bufferFrames, PositionLog* log)
    : clock_(clock), bufferFrames_(std::clamp(bufferFrames, 256, 32768)), log_(log)
{
}

DeviceMusic::~DeviceMusic() { close(); }

bool DeviceMusic::open(int rate)
{
    close();
    if (rate < 8000 || rate > 192000) {
        std::fprintf(stderr, "sound: unusable mix rate %d\n", rate);
        return false;
    }
    rate_ = rate;
    {
        std::lock_guard stampLock(stampMutex_);
        heard_.reset(rate);
        stamped_ = nullptr;
    }
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        const char* driver = SDL_GetCurrentAudioDriver();
        int bufferFrames = bufferFrames_;
        if (driverIs(driver, "disk")) {
            bufferFrames = diskBufferFrames(bufferFrames);
            // The driver sleeps this long after each buffer; shorter than the
            // buffer, so that the pacing, not the driver, sets the pace.
            const int sleepMs = std::max(1, bufferFrames * 750 / rate);
            SDL_setenv("SDL_DISKAUDIODELAY", std::to_string(sleepMs).c_str(), 0);
        }
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(bufferFrames);
        want.callback = audioCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(deviceName_.empty() ? nullptr : deviceName_.c_str(), 0, &want, &have, 0);
        if (device_ != 0) {
            // The disk and dummy drivers are paced here, and so scheduled
            // exactly; a sound server tells its latency; for other devices
            // about one more buffer than the one just handed over is queued.
            wallPaced_ = driverIs(driver, "dummy") || driverIs(driver, "disk");
            askServer_ = driverIs(driver, "pulseaudio") && server_.start(onServerLatency, this);
            if (driverIs(driver, "pulseaudio") && !askServer_)
                std::fprintf(stderr, "sound: the PulseAudio server does not tell its latency; it is estimated\n");
            {
                std::lock_guard stampLock(stampMutex_);
                queuedAtCallback_ = 2.0 * have.samples;
                questionOpen_ = false;
            }
            pacing_.reset();
            delivered_ = 0;
            ahead_.clear();
            ahead_.reserve(2 * (static_cast<size_t>(have.samples) + ReadAheadMicros * rate / 1000000u));
            output_ = Output::Device;
            SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
            return true;
        }
        reason = (deviceName_.empty() ? std::string() : "\"" + deviceName_ + "\": ") + SDL_GetError();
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
        SDL_CloseAudioDevice(device_);  // waits for a running callback
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Only once no callback can ask any more: a question asked while the
    // probe's loop is freed locks a mutex being destroyed.
    server_.stop();
    askServer_ = false;
    std::lock_guard playingLock(playingMutex_);
    playing_ = nullptr;
    output_ = Output::Closed;
    std::lock_guard stampLock(stampMutex_);
    stamped_ = nullptr;
}

void DeviceMusic::audioCallback(void* self, uint8_t* stream, int length)
{
    static_cast<DeviceMusic*>(self)->fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / FrameBytes);
}

void DeviceMusic::onServerLatency(void* self, uint64_t latencyMicros, uint64_t askedMicros, uint64_t answeredMicros)
{
    auto& music = *static_cast<DeviceMusic*>(self);
    std::lock_guard stampLock(music.stampMutex_);
    // An answer that comes after the callback that asked has ended may
    // count some of that callback's buffer.
    const bool exact = music.questionOpen_ && music.heard_.deliveredFrames() == music.questionDelivered_;
    music.questionOpen_ = false;
    music.answered_.notify_all();
    if (!exact) return;
    const double held = static_cast<double>(latencyMicros) * music.rate_ * 1e-6;
    music.heard_.reported(static_cast<double>(music.questionDelivered_) - held, (askedMicros + answeredMicros) / 2);
}

void DeviceMusic::decodeStamped(int16_t* out, uint64_t first, size_t frames)
{
    // Stamps are gathered and published a few at a time, so that the lock
    // the reader takes is held only for copies.
    std::array<std::pair<uint64_t, MusicPosition>, 256> pending;
    size_t pendingCount = 0;
    auto flush = [&] {
        std::lock_guard stampLock(stampMutex_);
        for (size_t i = 0; i < pendingCount; ++i) stamps_.push(pending[i].first, pending[i].second);
        pendingCount = 0;
    };
    decodeMusic(*playing_, rate_, out, frames, [&](size_t done, MusicPosition after) {
        if (pendingCount == pending.size()) flush();
        pending[pendingCount++] = {first + done, after};
    });
    flush();
}

void DeviceMusic::deliver(int16_t* out, size_t frames, uint64_t skipFrames)
{
    size_t ready = ahead_.size() / 2;
    if (skipFrames >= ready) {  // a gap longer than what is ready: decoded unheard
        decodeStamped(nullptr, delivered_ + ready, skipFrames - ready);
        ahead_.clear();
        ready = 0;
    } else {
        ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<ptrdiff_t>(skipFrames * 2));
        ready -= skipFrames;
    }
    delivered_ += skipFrames;
    const size_t wanted = frames + static_cast<size_t>(ReadAheadMicros * static_cast<uint64_t>(rate_) / 1000000u);
    if (ready < wanted) {
        ahead_.resize(wanted * 2);
        decodeStamped(ahead_.data() + ready * 2, delivered_ + ready, wanted - ready);
    }
    std::memcpy(out, ahead_.data(), frames * FrameBytes);
    scaleSamples(out, frames * 2, muted_ ? 0 : volume_.load());
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<ptrdiff_t>(frames * 2));
    delivered_ += frames;
}

// What was decoded ahead is not to be heard (a new play, a jump, a stop):
// the next callback decodes afresh from the module as it stands.
void DeviceMusic::dropAhead()
{
    ahead_.clear();
    std::lock_guard stampLock(stampMutex_);
    stamps_.cut(delivered_);
}

void DeviceMusic::fill(int16_t* out, size_t frames)
{
    WallPacing::Step step;
    if (wallPaced_) {
        step = pacing_.next(appWallMicros(), rate_, static_cast<int>(frames));
        if (step.waitMicros) std::this_thread::sleep_for(std::chrono::microseconds(step.waitMicros));
    }
    if (askServer_) {
        {
            std::lock_guard stampLock(stampMutex_);
            questionOpen_ = true;
            questionDelivered_ = delivered_;
        }
        if (!server_.ask()) {
            std::lock_guard stampLock(stampMutex_);
            questionOpen_ = false;
        }
    }
    uint64_t first;
    {
        std::lock_guard playingLock(playingMutex_);
        if (!playing_) {
            std::memset(out, 0, frames * FrameBytes);
            delivered_ += step.skipFrames;
            first = delivered_;
            delivered_ += frames;
        } else {
            first = delivered_ + step.skipFrames;
            deliver(out, frames, step.skipFrames);
        }
    }
    // SDL hands the buffer on as this returns (the disk and dummy drivers
    // play it from then), so the server's answer must come before.
    std::unique_lock stampLock(stampMutex_);
    if (questionOpen_)
        answered_.wait_for(stampLock, std::chrono::microseconds(AnswerWaitMicros), [this] { return !questionOpen_; });
    const uint64_t handedMicros = appWallMicros();
    if (wallPaced_) heard_.scheduled(first, handedMicros);
    heard_.delivered(delivered_, handedMicros, queuedAtCallback_);
}

void DeviceMusic::restartSilent()
{
    silentStartMicros_ = clock_();
    silentFramesDone_ = 0;
    pausedAtMicros_ = silentStartMicros_;
}

void DeviceMusic::catchUpSilent(MusicModule& module, uint64_t untilMicros)
{
    if (paused_) untilMicros = std::min(untilMicros, pausedAtMicros_);
    const uint64_t elapsed = untilMicros > silentStartMicros_ ? untilMicros - silentStartMicros_ : 0;
    const uint64_t target = elapsed * static_cast<uint64_t>(rate_) / 1000000u;
    if (target <= silentFramesDone_) return;
    decodeMusic(module, rate_, nullptr, target - silentFramesDone_, [](size_t, MusicPosition) {});
    silentFramesDone_ = target;
}

double DeviceMusic::songSeconds(double heardFrame) const
{
    return startSeconds_ + std::max(heardFrame - static_cast<double>(stampsStart_), 0.0) / rate_;
}

bool DeviceMusic::play(MusicModule& module)
{
    if (output_ == Output::Closed) return false;
    std::lock_guard playingLock(playingMutex_);
    playing_ = &module;
    ahead_.clear();
    restartSilent();
    const MusicPosition start = musicModulePosition(module);
    std::lock_guard stampLock(stampMutex_);
    // The next callback starts at the frame after everything delivered.
    stamps_.reset(delivered_, start);
    stampsStart_ = delivered_;
    startSeconds_ = musicModuleSeconds(module);
    stamped_ = &module;
    if (log_) log_->play(silentStartMicros_, startSeconds_);
    return true;
}

bool DeviceMusic::stop(MusicModule& module)
{
    std::lock_guard playingLock(playingMutex_);
    if (playing_ != &module) return false;
    playing_ = nullptr;
    ahead_.clear();
    rewindMusicModule(module);
    std::lock_guard stampLock(stampMutex_);
    stamped_ = nullptr;
    if (log_) log_->stop(clock_());
    return true;
}

MusicPosition DeviceMusic::position(MusicModule& module, uint64_t nowMicros, uint64_t leadMicros)
{
    leadMicros = std::min(leadMicros, ReadAheadMicros);
    if (output_ == Output::Device) {
        std::lock_guard stampLock(stampMutex_);
        if (stamped_ == &module) {
            const double heard = heard_.heardAt(nowMicros + leadMicros, nowMicros);
            const MusicPosition position = stamps_.at(static_cast<uint64_t>(heard));
            if (log_) log_->read(nowMicros, leadMicros, songSeconds(heard), position);
            return position;
        }
    }
    if (output_ == Output::Silent) {
        std::lock_guard playingLock(playingMutex_);
        if (playing_ == &module) {
            catchUpSilent(module, nowMicros + leadMicros);
            const MusicPosition position = musicModulePosition(module);
            const double seconds = startSeconds_ + static_cast<double>(silentFramesDone_) / rate_;
            if (log_) log_->read(nowMicros, leadMicros, seconds, position);
            return position;
        }
    }
    return musicModulePosition(module);
}

bool DeviceMusic::setPosition(MusicModule& module, int order, int row)
{
    std::lock_guard playingLock(playingMutex_);
    if (!seekMusicModule(module, order, row)) return false;
    if (playing_ == &module) {
        // Silent output: time counts on from here. A device keeps the stamps
        // of what it has been given: that was decoded before the jump.
        restartSilent();
        dropAhead();
        std::lock_guard stampLock(stampMutex_);
        stampsStart_ = delivered_;
        startSeconds_ = musicModuleSeconds(module);
    }
    return true;
}

void DeviceMusic::pause(bool paused)
{
    if (paused == paused_) return;
    paused_ = paused;
    if (device_ != 0) {
        // No callback runs once the device is paused, so the pace may be
        // set here: resumed, the output starts afresh instead of skipping
        // the music of the pause as a gap it ran dry in.
        if (!paused) pacing_.reset();
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }
    std::lock_guard playingLock(playingMutex_);
    const uint64_t now = clock_();
    if (paused)
        pausedAtMicros_ = now;
    else
        silentStartMicros_ += now - pausedAtMicros_;
}
