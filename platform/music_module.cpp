// Module loading, decoding and seeking over libopenmpt. Depends on
// libopenmpt and the file callbacks of platform.h.
#include "platform/music_module.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/it_extent.h"

namespace {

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
FileCallbacks musicFiles;

// A module file larger than this is taken for a broken size, not read.
constexpr int MaxModuleBytes = 64 << 20;

std::vector<uint8_t> readModuleFile(const char* name, std::string& error)
{
    void* handle = musicFiles.open(name);
    if (!handle) {
        error = "cannot be opened";
        return {};
    }
    std::vector<uint8_t> bytes;
    musicFiles.seek(handle, 0, 2);
    const int size = musicFiles.tell(handle);
    musicFiles.seek(handle, 0, 0);
    if (size <= 0) {
        error = "is empty";
    } else if (size > MaxModuleBytes) {
        error = "is too large (" + std::to_string(size) + " bytes)";
    } else {
        bytes.resize(static_cast<size_t>(size));
        int done = 0;
        while (done < size) {
            const int got = musicFiles.read(bytes.data() + done, size - done, handle);
            if (got <= 0) break;
            done += got;
        }
        if (done < size) {
            error = "is truncated (read " + std::to_string(done) + " of " + std::to_string(size) + " bytes)";
            bytes.clear();
        }
    }
    musicFiles.close(handle);
    return bytes;
}

// Called with the module's lock held.
MusicPosition positionOf(const MusicModule& module)
{
    return {openmpt_module_get_current_order(module.decoder), openmpt_module_get_current_row(module.decoder),
            module.laps};
}

// Called with the module's lock held, after the decoder was moved.
void restartCounts(MusicModule& module)
{
    module.decodedFrames = 0;
    module.laps = 0;
    module.firstEndFrame = 0;
}

// A module that loads although damaged plays on, with one line saying so:
// cut short (libopenmpt keeps quiet about that), and libopenmpt's own
// warnings, which come one to a line.
void reportDamage(const char* name, const std::vector<uint8_t>& bytes, openmpt_module* decoder)
{
    std::string line;
    const std::optional<uint64_t> extent = itFileExtent(bytes.data(), bytes.size());
    if (extent && *extent > bytes.size())
        line = "is cut short (" + std::to_string(bytes.size()) + " of " + std::to_string(*extent) +
               " bytes); it plays damaged";
    const char* text = openmpt_module_get_metadata(decoder, "warnings");
    std::string warnings = text ? text : "";
    openmpt_free_string(text);
    while (!warnings.empty() && warnings.back() == '\n') warnings.pop_back();
    for (size_t at; (at = warnings.find('\n')) != std::string::npos;) warnings.replace(at, 1, "; ");
    if (!warnings.empty()) line += (line.empty() ? "loads with warnings: " : ": ") + warnings;
    if (!line.empty()) std::fprintf(stderr, "music: \"%s\" %s\n", name, line.c_str());
}

openmpt_module* openDecoder(const std::vector<uint8_t>& bytes, int& code, const char*& message,
                            const openmpt_module_initial_ctl* settings = nullptr)
{
    return openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                              openmpt_error_func_ignore, nullptr, &code, &message, settings);
}

// Song times come from the patterns alone: the timeline goes without the
// samples, most of a module's memory (1.6 instead of 9.4 MB for ours).
constexpr openmpt_module_initial_ctl TimelineSettings[] = {{"load.skip_samples", "1"}, {nullptr, nullptr}};

bool hasPosition(openmpt_module* decoder, int order, int row)
{
    if (order < 0 || row < 0 || order >= openmpt_module_get_num_orders(decoder)) return false;
    const int pattern = openmpt_module_get_order_pattern(decoder, order);
    return pattern >= 0 && pattern < openmpt_module_get_num_patterns(decoder) &&
           row < openmpt_module_get_pattern_num_rows(decoder, pattern);
}

int16_t toSample(float value)
{
    return static_cast<int16_t>(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

void setMusicFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                           MusicSeekCallback seek, MusicTellCallback tell)
{
    if (!open || !close || !read || !seek || !tell) {
        musicFiles = FileCallbacks{};
        return;
    }
    musicFiles = FileCallbacks{open, close, read, seek, tell};
}

MusicModule* loadMusicModule(const char* name)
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
    openmpt_module* decoder = openDecoder(bytes, code, message);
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
    const char* ignored = nullptr;
    openmpt_module* timeline = openDecoder(bytes, code, ignored, TimelineSettings);
    openmpt_free_string(ignored);
    if (!timeline) {
        std::fprintf(stderr, "music: \"%s\" cannot be opened a second time\n", name);
        openmpt_module_destroy(decoder);
        return nullptr;
    }
    reportDamage(name, bytes, decoder);
    // Played once and told to go on: a read then stops short exactly at the
    // song's end, and the next ones carry on from where the song repeats.
    // (Repeating inside libopenmpt would hide where the end falls.)
    openmpt_module_set_repeat_count(decoder, 0);
    openmpt_module_ctl_set_text(decoder, "play.at_end", "continue");
    openmpt_module_ctl_set_integer(decoder, "dither", 0);
    auto* module = new MusicModule;
    module->decoder = decoder;
    module->timeline = timeline;
    module->name = name;
    return module;
}

void destroyMusicModule(MusicModule* module)
{
    if (!module) return;
    openmpt_module_destroy(module->decoder);
    openmpt_module_destroy(module->timeline);
    delete module;
}

MusicPosition musicModulePosition(MusicModule& module)
{
    std::lock_guard guard(module.lock);
    return positionOf(module);
}

MusicProgress musicModuleProgress(MusicModule& module)
{
    std::lock_guard guard(module.lock);
    return {module.decodedFrames, module.laps > 0 ? module.firstEndFrame : module.decodedFrames};
}

double musicModuleSeconds(MusicModule& module)
{
    std::lock_guard guard(module.lock);
    return openmpt_module_get_position_seconds(module.decoder);
}

MusicPosition decodeMusicChunk(MusicModule& module, int rate, int16_t* out, size_t frames)
{
    float chunk[MusicChunkFrames * 2];
    frames = std::min(frames, MusicChunkFrames);
    std::lock_guard guard(module.lock);
    size_t got = openmpt_module_read_interleaved_float_stereo(module.decoder, rate, frames, chunk);
    if (got < frames) {
        if (module.laps == 0) module.firstEndFrame = module.decodedFrames + got;
        ++module.laps;
        // The first read after the end gives nothing and rearms the song.
        for (int i = 0; i < 2 && got < frames; ++i)
            got += openmpt_module_read_interleaved_float_stereo(module.decoder, rate, frames - got, chunk + got * 2);
    }
    std::fill(chunk + got * 2, chunk + frames * 2, 0.0f);
    module.decodedFrames += frames;
    if (out)
        for (size_t i = 0; i < frames * 2; ++i) out[i] = toSample(chunk[i]);
    if (module.loopFirst >= 0) {
        const int order = openmpt_module_get_current_order(module.decoder);
        if (order < module.loopFirst || order >= module.loopEnd)
            openmpt_module_set_position_order_row(module.decoder, module.loopFirst, 0);
    }
    return positionOf(module);
}

bool musicModuleHasPosition(MusicModule& module, int order, int row)
{
    std::lock_guard guard(module.lock);
    return hasPosition(module.decoder, order, row);
}

bool seekMusicModule(MusicModule& module, int order, int row)
{
    std::lock_guard guard(module.lock);
    if (!hasPosition(module.decoder, order, row)) return false;
    openmpt_module_set_position_order_row(module.decoder, order, row);
    restartCounts(module);
    return true;
}

void rewindMusicModule(MusicModule& module)
{
    std::lock_guard guard(module.lock);
    openmpt_module_set_position_order_row(module.decoder, 0, 0);
    restartCounts(module);
}

bool loopMusicModule(MusicModule& module, int firstOrder, int endOrder)
{
    std::lock_guard guard(module.lock);
    if (firstOrder == -1 && endOrder == -1) {
        module.loopFirst = module.loopEnd = -1;
        return true;
    }
    if (firstOrder < 0 || endOrder <= firstOrder || endOrder > openmpt_module_get_num_orders(module.decoder))
        return false;
    module.loopFirst = firstOrder;
    module.loopEnd = endOrder;
    return true;
}

int musicModuleOrderCount(MusicModule& module)
{
    std::lock_guard guard(module.lock);
    return openmpt_module_get_num_orders(module.decoder);
}

double musicModuleSecondsAt(MusicModule& module, int order, int row)
{
    if (order < 0 || row < 0) return -1;
    std::lock_guard guard(module.lock);
    openmpt_module* timeline = module.timeline;
    if (order >= openmpt_module_get_num_orders(timeline)) return openmpt_module_get_duration_seconds(timeline);
    // libopenmpt tells the time of a position only by going there.
    return openmpt_module_set_position_order_row(timeline, order, row);
}

double musicModuleDuration(MusicModule& module)
{
    std::lock_guard guard(module.lock);
    return openmpt_module_get_duration_seconds(module.decoder);
}
