// Records when sound was audible, for the real-time measurements.
//
//   audible_record pulse SOURCE RAW STAMPS   records SOURCE (a null sink's
//       monitor) of the server PULSE_SERVER names into RAW (s16le stereo
//       44.1 kHz) until SIGTERM or SIGINT;
//   audible_record file PATH STAMPS          watches the file SDL's disk
//       driver writes until SIGTERM or SIGINT; STAMPS exists once it watches.
//
// STAMPS gets one line "FRAME WALL_US" per chunk: the recording's (or the
// file's) frame FRAME was heard at WALL_US, on CLOCK_MONOTONIC, the clock of
// the program's position log. A monitor's chunk is stamped with the
// server's own latency for it (negative for a monitor: it is handed out
// before the sink plays it); a file's new frames are stamped when they
// appear, since the disk driver "plays" a buffer as it writes it.
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int Rate = 44100;
constexpr int FrameBytes = 4;

volatile sig_atomic_t stopRequested = 0;

uint64_t wallMicros()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void onSignal(int) { stopRequested = 1; }

void catchStopSignals()
{
    struct sigaction action{};
    action.sa_handler = onSignal;  // no SA_RESTART: the waits return
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// --- A null sink's monitor ---------------------------------------------------

struct Recording {
    std::FILE* raw = nullptr;
    std::FILE* stamps = nullptr;
    const char* source = nullptr;
    pa_stream* stream = nullptr;
    uint64_t frames = 0;  // written to raw so far
    bool failed = false;
};

void onRead(pa_stream* stream, size_t, void* userdata)
{
    auto& rec = *static_cast<Recording*>(userdata);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        // The latency is the age of the first frame not yet dropped, that is
        // of this chunk's first frame.
        pa_usec_t latency = 0;
        int negative = 0;
        const uint64_t now = wallMicros();
        if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
            const int64_t heard = static_cast<int64_t>(now) + (negative ? 1 : -1) * static_cast<int64_t>(latency);
            std::fprintf(rec.stamps, "%llu %lld\n", static_cast<unsigned long long>(rec.frames),
                         static_cast<long long>(heard));
        }
        if (data) {
            std::fwrite(data, 1, bytes, rec.raw);
        } else {  // a hole: silence
            static const char zeros[4096] = {};
            for (size_t left = bytes; left > 0;) {
                const size_t n = left < sizeof zeros ? left : sizeof zeros;
                std::fwrite(zeros, 1, n, rec.raw);
                left -= n;
            }
        }
        rec.frames += bytes / FrameBytes;
        pa_stream_drop(stream);
    }
}

void onStreamState(pa_stream* stream, void* userdata)
{
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED) {
        std::fprintf(stderr, "audible_record: recording failed: %s\n",
                     pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
        static_cast<Recording*>(userdata)->failed = true;
    }
}

void onContextState(pa_context* context, void* userdata)
{
    auto& rec = *static_cast<Recording*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 2};
        rec.stream = pa_stream_new(context, "audible_record", &spec, nullptr);
        pa_stream_set_read_callback(rec.stream, onRead, &rec);
        pa_stream_set_state_callback(rec.stream, onStreamState, &rec);
        // Small fragments and frequent timing updates: each chunk's stamp is
        // then close to its arrival.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = 128 * FrameBytes;
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(rec.stream, rec.source, &attr, flags) != 0) rec.failed = true;
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        std::fprintf(stderr, "audible_record: no sound server: %s\n", pa_strerror(pa_context_errno(context)));
        rec.failed = true;
        break;
    default:
        break;
    }
}

int recordMonitor(const char* source, const char* rawPath, const char* stampsPath)
{
    Recording rec;
    rec.source = source;
    rec.raw = std::fopen(rawPath, "wb");
    rec.stamps = std::fopen(stampsPath, "w");
    if (!rec.raw || !rec.stamps) {
        std::fprintf(stderr, "audible_record: cannot write %s or %s\n", rawPath, stampsPath);
        return 1;
    }
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "audible_record");
    pa_context_set_state_callback(context, onContextState, &rec);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) != 0) rec.failed = true;
    while (!stopRequested && !rec.failed) {
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0 && errno != EINTR) break;
    }
    if (rec.stream) pa_stream_disconnect(rec.stream);
    pa_context_disconnect(context);
    if (rec.stream) pa_stream_unref(rec.stream);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    std::fclose(rec.raw);
    std::fclose(rec.stamps);
    return rec.failed ? 1 : 0;
}

// --- The disk driver's file ----------------------------------------------------

int watchFile(const std::string& path, const char* stampsPath)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const int watch = inotify_init();
    if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_MODIFY | IN_CREATE) < 0) {
        std::fprintf(stderr, "audible_record: cannot watch %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    // Made once the watch is set: whoever starts the recorder waits for it.
    std::FILE* stamps = std::fopen(stampsPath, "w");
    if (!stamps) {
        std::fprintf(stderr, "audible_record: cannot write %s\n", stampsPath);
        return 1;
    }
    off_t seen = 0;
    alignas(inotify_event) char events[4096];
    while (!stopRequested) {
        if (read(watch, events, sizeof events) < 0 && errno != EINTR) break;
        const uint64_t now = wallMicros();
        struct stat info{};
        // Whatever changed in the folder: a new size of the file is news.
        if (stat(path.c_str(), &info) != 0) continue;
        if (info.st_size < seen) seen = 0;  // written anew
        if (info.st_size / FrameBytes > seen / FrameBytes) {
            std::fprintf(stamps, "%lld %llu\n", static_cast<long long>(seen / FrameBytes),
                         static_cast<unsigned long long>(now));
            std::fflush(stamps);
            seen = info.st_size;
        }
    }
    close(watch);
    std::fclose(stamps);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    catchStopSignals();
    if (argc == 5 && std::strcmp(argv[1], "pulse") == 0) return recordMonitor(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "file") == 0) return watchFile(argv[2], argv[3]);
    std::fprintf(stderr, "usage: audible_record pulse SOURCE RAW STAMPS | audible_record file PATH STAMPS\n");
    return 2;
}
