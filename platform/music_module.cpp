// Module loading, decoding and seeking over libopenmpt. Depends on
// libopenmpt, the file callbacks of platform.h and archive/data_file.h.
#include "platform/music_module.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/data_file.h"
#include "platform/it_extent.h"

namespace {

// Whether the last plain open found something that is no regular file.
bool stdioRefusedLast = false;

void* stdioOpen(const char* name)
{
    DataFileOpen opened;
    FILE* file = openDataStream(name, opened);
    stdioRefusedLast = opened == DataFileOpen::notRegular;
    return file;
}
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
// Past what an int holds is too large for a module anyway.
int stdioTell(void* handle) { return static_cast<int>(std::min<long>(std::ftell(static_cast<FILE*>(handle)), INT_MAX)); }

struct FileCallbacks {
    MusicOpenCallback open = stdioOpen;
    MusicCloseCallback close = stdioClose;
    MusicReadCallback read = stdioRead;
    MusicSeekCallback seek = stdioSeek;
    MusicTellCallback tell = stdioTell;
    MusicOriginCallback origin = nullptr;
    MusicOpenCallback openPlain = nullptr;
    MusicRefusedCallback refused = nullptr;
};
FileCallbacks musicFiles;

// A module file larger than this is taken for a broken size, not read.
constexpr int MaxModuleBytes = 64 << 20;

// Where `handle` reads from, as the messages put it: " in data.pak.gz",
// or nothing for the plain file.
std::string originOf(void* handle)
{
    const char* origin = musicFiles.origin ? musicFiles.origin(handle) : nullptr;
    return origin ? std::string(" in ") + origin : std::string();
}

// The whole file, or nothing with why in `error`; `found` says it opened.
std::vector<uint8_t> readModuleFile(const char* name, MusicOpenCallback open, std::string& origin, bool& found,
                                    std::string& error)
{
    void* handle = open(name);
    found = handle != nullptr;
    if (!handle) {
        // A reader that refused it has said why, in the line of its own.
        if (musicFiles.refused && musicFiles.refused(name)) error.clear();
        else if (open == stdioOpen && stdioRefusedLast) error = "is not a regular file";
        else error = "cannot be opened";
        return {};
    }
    origin = originOf(handle);
    std::vector<uint8_t> bytes;
    musicFiles.seek(handle, 0, 2);
    const int size = musicFiles.tell(handle);
    musicFiles.seek(handle, 0, 0);
    if (size == 0) {
        error = "is empty";
    } else if (size < 0 || size > MaxModuleBytes) {
        error = "is too large (" + (size > 0 && size < INT_MAX ? std::to_string(size) + " bytes" : "2 GiB or more") +
                ")";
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
    // With laps at 0, the next end of the song records firstEndFrame anew. The loop range is not
    // touched.
    module.decodedFrames = 0;
    module.laps = 0;
    module.firstEndFrame = 0;
}

// What is wrong with a module that loads although damaged: cut short
// (libopenmpt keeps quiet about that), and libopenmpt's own warnings, which
// come one to a line. `played` says it plays on.
std::string damageOf(const std::vector<uint8_t>& bytes, openmpt_module* decoder, bool played)
{
    std::string line;
    const std::optional<uint64_t> extent = itFileExtent(bytes.data(), bytes.size());
    if (extent && *extent > bytes.size())
        line = "is cut short (" + std::to_string(bytes.size()) + " of " + std::to_string(*extent) + " bytes)" +
               (played ? "; it plays damaged" : "");
    const char* text = openmpt_module_get_metadata(decoder, "warnings");
    std::string warnings = text ? text : "";
    openmpt_free_string(text);
    while (!warnings.empty() && warnings.back() == '\n') warnings.pop_back();
    for (size_t at; (at = warnings.find('\n')) != std::string::npos;) warnings.replace(at, 1, "; ");
    if (!warnings.empty()) line += (line.empty() ? "loads with warnings: " : ": ") + warnings;
    return line;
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

// The order is checked first because the pattern is looked up through it. An order entry that
// names no existing pattern, such as a skip or end marker, is refused. The caller holds the lock
// where the module is already shared; std::mutex cannot be locked twice by one thread.
bool hasPosition(openmpt_module* decoder, int order, int row)
{
    if (order < 0 || row < 0 || order >= openmpt_module_get_num_orders(decoder)) return false;
    const int pattern = openmpt_module_get_order_pattern(decoder, order);
    return pattern >= 0 && pattern < openmpt_module_get_num_patterns(decoder) &&
           row < openmpt_module_get_pattern_num_rows(decoder, pattern);
}

// Clamping comes first because a loud mix can exceed 1.0 and would not fit in 16 bits. The scale
// is symmetric: 1.0 gives 32767 and -1.0 gives -32767.
int16_t toSample(float value)
{
    return static_cast<int16_t>(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

void setMusicFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                           MusicSeekCallback seek, MusicTellCallback tell)
{
    // One null resets all five, so a handle opened by one set of callbacks never reaches functions
    // of another.
    if (!open || !close || !read || !seek || !tell) {
        musicFiles = FileCallbacks{};
        return;
    }
    musicFiles = FileCallbacks{open, close, read, seek, tell};
}

void setMusicFileOrigin(MusicOriginCallback origin, MusicOpenCallback openPlain, MusicRefusedCallback refused)
{
    musicFiles.origin = origin;
    musicFiles.openPlain = openPlain;
    musicFiles.refused = refused;
}

namespace {

// One copy of the module, read and opened: its decoders, or why it cannot
// be played; what is wrong with one that plays anyway.
struct ModuleCopy {
    std::string origin;  // as originOf gives it
    bool found = false;  // the open callback gave a handle
    openmpt_module* decoder = nullptr;
    openmpt_module* timeline = nullptr;
    std::string problem;  // why it cannot be played
    std::vector<uint8_t> bytes;

    bool plays() const { return decoder != nullptr; }
    std::string damage(bool played) const { return decoder ? damageOf(bytes, decoder, played) : std::string(); }
    void release()
    {
        if (decoder) openmpt_module_destroy(decoder);
        if (timeline) openmpt_module_destroy(timeline);
        decoder = timeline = nullptr;
    }
};

ModuleCopy readModuleCopy(const char* name, MusicOpenCallback open)
{
    ModuleCopy copy;
    copy.bytes = readModuleFile(name, open, copy.origin, copy.found, copy.problem);
    if (copy.bytes.empty()) return copy;
    int code = 0;
    const char* message = nullptr;
    openmpt_module* decoder = openDecoder(copy.bytes, code, message);
    if (!decoder) {
        copy.problem = std::string("is not a playable module (") + (message && *message ? message : "unknown format") + ")";
        openmpt_free_string(message);
        return copy;
    }
    openmpt_free_string(message);
    if (openmpt_module_get_num_orders(decoder) <= 0) {
        copy.problem = "has no pattern orders";
        openmpt_module_destroy(decoder);
        return copy;
    }
    const char* ignored = nullptr;
    openmpt_module* timeline = openDecoder(copy.bytes, code, ignored, TimelineSettings);
    openmpt_free_string(ignored);
    if (!timeline) {
        copy.problem = "cannot be opened a second time";
        openmpt_module_destroy(decoder);
        return copy;
    }
    copy.decoder = decoder;
    copy.timeline = timeline;
    return copy;
}

// The line for a copy that is at fault, or nothing; `instead` ends it when
// another copy is played in its place.
void reportCopy(const char* name, const ModuleCopy& copy, bool played, const std::string& instead)
{
    const std::string fault = copy.plays() ? copy.damage(played) : copy.problem;
    if (fault.empty()) return;
    std::fprintf(stderr, "music: \"%s\"%s %s%s\n", name, copy.origin.c_str(), fault.c_str(), instead.c_str());
}

// Where the plain file of `name` lives, for messages: its folder ("data/").
std::string folderOf(const char* name)
{
    const std::string path = name;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "the data folder" : path.substr(0, slash + 1);
}

}  // namespace

MusicModule* loadMusicModule(const char* name)
{
    if (!name) {
        std::fprintf(stderr, "music: no module name given\n");
        return nullptr;
    }
    ModuleCopy first = readModuleCopy(name, musicFiles.open);
    // A packed copy at fault: the plain file, if there is one, in its place.
    ModuleCopy second;
    const bool packedAtFault = !first.origin.empty() && (!first.plays() || !first.damage(false).empty());
    if (packedAtFault && musicFiles.openPlain) second = readModuleCopy(name, musicFiles.openPlain);
    ModuleCopy* chosen = &first;
    if (second.plays() && (!first.plays() || second.damage(false).empty())) chosen = &second;
    if (chosen == &second) {
        reportCopy(name, first, false, "; read from " + folderOf(name) + " instead");
        reportCopy(name, second, true, "");
        first.release();
    } else {
        // Both copies at fault: the packed one plays if it can, as the pack
        // comes first.
        reportCopy(name, first, first.plays(), "");
        if (second.found) reportCopy(name, second, false, "");
        second.release();
    }
    if (!chosen->plays()) return nullptr;
    openmpt_module* decoder = chosen->decoder;
    openmpt_module* timeline = chosen->timeline;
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

// The lock is destroyed with the module, so no other thread may still be decoding it or asking
// about it.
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
    // If the song first ended after 1000 frames and 1500 are decoded, this gives {1500, 1000}.
    return {module.decodedFrames, module.laps > 0 ? module.firstEndFrame : module.decodedFrames};
}

// This follows the place in the song, not the amount decoded: right after a seek to a row 30
// seconds in, it gives about 30 while decodedFrames is 0.
double musicModuleSeconds(MusicModule& module)
{
    std::lock_guard guard(module.lock);
    return openmpt_module_get_position_seconds(module.decoder);
}

MusicPosition decodeMusicChunk(MusicModule& module, int rate, int16_t* out, size_t frames)
{
    float chunk[MusicChunkFrames * 2];
    // Keeps the reads within the 128 floats of chunk; longer requests go through decodeMusic.
    frames = std::min(frames, MusicChunkFrames);
    std::lock_guard guard(module.lock);
    size_t got = openmpt_module_read_interleaved_float_stereo(module.decoder, rate, frames, chunk);
    if (got < frames) {
        // With 6400 frames decoded and 20 of 64 read, the first end is at frame 6420. Later ends
        // leave it alone, since laps is then above 0.
        if (module.laps == 0) module.firstEndFrame = module.decodedFrames + got;
        ++module.laps;
        // The first read after the end gives nothing and rearms the song.
        for (int i = 0; i < 2 && got < frames; ++i)
            got += openmpt_module_read_interleaved_float_stereo(module.decoder, rate, frames - got, chunk + got * 2);
    }
    std::fill(chunk + got * 2, chunk + frames * 2, 0.0f);
    // Counts silence too, so the total keeps pace with the output.
    module.decodedFrames += frames;
    if (out)
        for (size_t i = 0; i < frames * 2; ++i) out[i] = toSample(chunk[i]);
    // Checked after the chunk, so a few frames past the range may still sound. A module positioned
    // outside the range also moves to loopFirst here. Unlike a seek, this jump keeps the counts
    // running.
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
    // Tested under the same lock as the move, so a refusal leaves both position and counts as they
    // were.
    if (!hasPosition(module.decoder, order, row)) return false;
    openmpt_module_set_position_order_row(module.decoder, order, row);
    restartCounts(module);
    return true;
}

// The loop range stays set: if order 0 lies outside it, the next chunk ends with a jump to
// loopFirst.
void rewindMusicModule(MusicModule& module)
{
    std::lock_guard guard(module.lock);
    openmpt_module_set_position_order_row(module.decoder, 0, 0);
    restartCounts(module);
}

// endOrder is exclusive: with 10 orders, (8, 10) is accepted, while (8, 11) and (8, 8) are refused
// and the previous range stays. Nothing moves here; the range takes effect at the end of the next
// decoded chunk.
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
    // The timeline is left wherever the last question put it, as each question sets its own
    // position. The lock is still needed because asking moves it.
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
