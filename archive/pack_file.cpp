// The packed archive reader over zlib's gz file interface, with plain-file
// fallback through stdio. Depends on zlib and pack_format.h (layout only).
//
// zlib can only seek in a gzip stream by unpacking it again from the start,
// so the archive is unpacked once, lazily and in order, into memory: the
// buffer grows only as far as the furthest byte a read has needed. Every
// stream then reads its own bytes at its own position, which is exactly what
// repositioning the one shared gzip handle before each read would give, but
// backward seeks and interleaved streams cost a memcpy instead of a rewind.
// Nothing is unpacked past packMostUnpacked, whatever the pack claims.
#include "archive/pack_file.h"

#include "archive/pack_format.h"
#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>

struct PackStream {
    uint8_t kind;         // 0 = entry of the archive, 1 = plain file
    FILE* file;           // kind 1
    uint32_t offset;      // kind 0: data offset in the unpacked archive
    uint32_t size;        // kind 0
    uint32_t position;    // kind 0: 0 to size
    unsigned generation;  // kind 0: the archive it was opened from
    bool cutShown = false;  // kind 0: already said to be cut short at its open
};

namespace {

constexpr unsigned char packInitialHeader[packHeaderSize] = {'1', '2', '3', 0};
constexpr size_t packStep = size_t{1} << 12;            // bytes unpacked per gzread at least
constexpr size_t packMaximumGrowth = size_t{1} << 26;  // and at most
// zlib's own buffers: unpacked data comes straight into the caller's buffer
// for reads of twice their size or more, so no step pays an extra copy.
// A small pack gets buffers only as large as the file.
constexpr unsigned packGzipBuffer = 1u << 15;
constexpr size_t packHintSlack = 4096;

// Problems of a pack, each reported once per opened archive. The first four
// are faults of the gzip stream itself, said with their consequences once
// loading is over.
enum PackProblem : unsigned {
    PackProblemCorrupt = 1,
    PackProblemTruncated = 2,
    PackProblemTooLarge = 4,
    PackProblemOutOfMemory = 8,
    PackProblemShortHeader = 16,
    PackProblemDirectory = 32,
    PackProblemEntry = 64,
};
constexpr unsigned packStreamProblems =
    PackProblemCorrupt | PackProblemTruncated | PackProblemTooLarge | PackProblemOutOfMemory;

// The fault of the gzip stream, kept to be said in one line with what it
// cost: how many entries came from disk instead, how many only in part.
struct PackStreamFault {
    std::string what;  // "is cut short", ...; empty when none is waiting
    std::set<std::string> counted;
    unsigned readFromDisk = 0;
    unsigned readInPart = 0;
    std::string folder;  // where those from disk came from
    bool said = false;   // later ones get a line each
};

gzFile packHandle = nullptr;
std::string packPath;
unsigned char packHeader[packHeaderSize] = {'1', '2', '3', 0};
std::unique_ptr<unsigned char[]> packData;  // unpacked bytes; the first packAvailable are valid
size_t packCapacity = 0;
size_t packAvailable = 0;
size_t packRoomHint = 0;  // what the whole unpacked stream should need, or 0
bool packEnded = false;  // the gzip stream has nothing more to give
unsigned packReported = 0;
std::set<std::string> packEntriesReported;  // entries whose own fault has been said
std::set<std::string> packRefusedNames;     // refused with a line saying why
PackStreamFault packFault;
bool packDirectoryCut = false;  // the stream broke before the whole directory was read
unsigned packGeneration = 0;  // changes whenever an archive is opened or closed

// Formats nothing once the problem has been reported: reads that keep
// running into it stay cheap. The line goes out in one write, whole even
// when another thread writes to stderr too.
__attribute__((format(printf, 2, 3))) void packReport(PackProblem problem, const char* format, ...)
{
    if (packReported & problem) return;
    packReported |= problem;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", packPath.c_str(), text);
}

// Once the gzip stream itself is found broken, what it fails to deliver
// is said with it.
bool packStreamBroken()
{
    return (packReported & packStreamProblems) != 0;
}

// The first fault of the stream only: what follows from it is no news.
void packNoteStreamFault(PackProblem problem, std::string what)
{
    if (packStreamBroken()) return;
    packReported |= problem;
    packFault.what = std::move(what);
}

void packNoteEnd()
{
    packEnded = true;
    int code = Z_OK;
    const char* message = gzerror(packHandle, &code);
    if (code == Z_BUF_ERROR) {
        packNoteStreamFault(PackProblemTruncated, "is cut short");
    } else if (code != Z_OK) {
        // zlib names the file by its descriptor ("<fd:4>: "); the line names it already.
        std::string reason = message ? message : "";
        if (reason.rfind("<fd:", 0) == 0 && reason.find(": ") != std::string::npos) reason.erase(0, reason.find(": ") + 2);
        packNoteStreamFault(PackProblemCorrupt,
                            "is corrupt at unpacked byte " + std::to_string(packAvailable) + " (" + reason + ")");
    }
}

// Unpacking has reached the cap: one byte more says whether the stream
// goes on past it, or ends there.
void packCheckPastTheCap()
{
    unsigned char byte;
    if (gzread(packHandle, &byte, 1) == 1) {
        packEnded = true;
        packNoteStreamFault(PackProblemTooLarge, "unpacks to more than the " + std::to_string(packMostUnpacked >> 20) +
                                                     " MiB a pack may hold");
    } else {
        packNoteEnd();
    }
}

// "1 entry" or "N entries".
std::string packEntries(unsigned count)
{
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// The stream's fault, if one is waiting, in one line with its count.
void packSayStreamFault()
{
    if (packFault.what.empty()) return;
    std::string line = packPath + " " + packFault.what;
    const char* separator = ": ";
    if (packFault.readFromDisk > 0) {
        line += separator + packEntries(packFault.readFromDisk) + " read from " + packFault.folder + " instead";
        separator = ", ";
    }
    if (packFault.readInPart > 0) line += separator + packEntries(packFault.readInPart) + " read as far as it goes";
    std::fprintf(stderr, "%s\n", line.c_str());
    packFault = PackStreamFault{};
    packFault.said = true;
}

// Where the plain file of an entry lives, for messages: its first folder
// ("data/"), the folder every name of the demo starts with.
std::string packFolderOf(const char* name)
{
    const char* slash = std::strchr(name, '/');
    return slash ? std::string(name, static_cast<size_t>(slash - name) + 1) : "the data folder";
}

// An entry that came from disk, or only in part, for the stream's fault.
void packCountForTheFault(const char* name, bool fromDisk)
{
    if (!packFault.counted.insert(name).second) return;
    if (!fromDisk) {
        ++packFault.readInPart;
        return;
    }
    const std::string folder = packFolderOf(name);
    if (packFault.readFromDisk++ == 0) packFault.folder = folder;
    else if (packFault.folder != folder) packFault.folder = "the data folder";
}

// The plain file `name` when it is a regular file; anything else there is
// said once and taken as missing.
FILE* packOpenPlainFile(const char* name)
{
    DataFileOpen opened;
    FILE* file = openDataStream(name, opened);
    if (opened == DataFileOpen::notRegular && packRefusedNames.insert(name).second)
        std::fprintf(stderr, "%s is not a regular file\n", name);
    return file;
}

// Room for `size` unpacked bytes, growing by doubling but no further than
// the room the stream should need when that is enough, nor past the cap;
// false when memory runs out.
bool packReserve(size_t size)
{
    if (size <= packCapacity) return true;
    size_t capacity = std::max({size, packCapacity * 2, size_t{4096}});
    if (size <= packRoomHint) capacity = std::min(capacity, packRoomHint);
    capacity = std::min<size_t>(capacity, std::max<size_t>(size, packMostUnpacked));
    std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[capacity]);
    if (!grown) return false;
    if (packAvailable > 0) std::memcpy(grown.get(), packData.get(), packAvailable);
    packData = std::move(grown);
    packCapacity = capacity;
    return true;
}

struct PackFileSize {
    long packed = -1;       // bytes of the file, -1 when it cannot be read
    size_t unpacked = 0;    // what its gzip trailer states, bounded; 0 when unknown
};

// The unpacked size a gzip file's trailer states (modulo 4 GiB, of its last
// member only), bounded by what deflate can reach from the packed size: a
// first guess for the buffer, which still grows past it if needed. Read
// through the descriptor zlib then takes over, so a pack costs one open.
PackFileSize packFileSize(int file)
{
    PackFileSize size;
    struct stat status;
    if (fstat(file, &status) != 0) return size;
    size.packed = static_cast<long>(status.st_size);
    // A file that is no gzip stream is closed after its first bytes, so
    // its "trailer" sizes no more than that first read.
    unsigned char trailer[4];
    if (size.packed < 18 || pread(file, trailer, 4, status.st_size - 4) != 4) return size;
    const uint64_t reach = static_cast<uint64_t>(size.packed) * 1032 + packStep;
    size.unpacked = static_cast<size_t>(std::min({uint64_t{packGet32(trailer)}, reach, packMostUnpacked}));
    return size;
}

// Unpacks until `end` bytes are available or the stream ends; true when
// they are. Never past the cap: callers ask for no more.
bool packUnpackTo(uint64_t end)
{
    end = std::min(end, packMostUnpacked);
    while (packAvailable < end && !packEnded) {
        // At least a step, to keep gzread calls few; at most double what is
        // there, so a bogus offset costs no more memory than the data holds.
        // Within the room already there when it suffices, so the last step
        // before a well-guessed capacity does not double it.
        // Near the stated end, the read goes on to the end of the room the
        // stream should need: it comes back short, and zlib checks the trailer.
        const uint64_t target = end + packHintSlack >= packRoomHint ? std::max<uint64_t>(end, packRoomHint) : end;
        size_t limit = std::clamp(packAvailable, packStep, packMaximumGrowth);
        size_t want = static_cast<size_t>(std::clamp<uint64_t>(target - packAvailable, packStep, limit));
        size_t room = packCapacity - packAvailable;
        if (target - packAvailable <= room) want = std::min(want, room);
        if (target <= packRoomHint) want = std::min(want, packRoomHint - packAvailable);
        want = std::min<size_t>(want, packMostUnpacked - packAvailable);
        if (!packReserve(packAvailable + want)) {
            packNoteStreamFault(PackProblemOutOfMemory,
                                "runs out of memory after " + std::to_string(packAvailable) + " unpacked bytes");
            packEnded = true;
            break;
        }
        int got = gzread(packHandle, packData.get() + packAvailable, static_cast<unsigned>(want));
        if (got > 0) packAvailable += static_cast<size_t>(got);
        // gzread only comes back short at the end of the data or on an error.
        if (got < static_cast<int>(want)) {
            packNoteEnd();
        } else if (packAvailable == packMostUnpacked) {
            packCheckPastTheCap();
        }
    }
    return packAvailable >= end;
}

void packForgetUnpacked()
{
    packData.reset();
    packCapacity = 0;
    packAvailable = 0;
    packEnded = false;
}

void packReleaseData()
{
    packForgetUnpacked();
    packRoomHint = 0;
    packReported = 0;
    packEntriesReported.clear();
    packRefusedNames.clear();
    packFault = PackStreamFault{};
    packDirectoryCut = false;
}

// The plain file standing in for an entry the pack lists but cannot deliver
// whole, or null when there is none. An entry that lies past the cap, or
// past the end of an intact stream, is said at once, once per name; one a
// broken stream cuts off is counted for the stream's line.
FILE* packStandIn(const char* name, uint64_t start, uint64_t end)
{
    FILE* file = packOpenPlainFile(name);
    if (packStreamBroken() && end <= packMostUnpacked && !packFault.said) {
        packCountForTheFault(name, file != nullptr);
        return file;
    }
    if (!packEntriesReported.insert(name).second) return file;
    const std::string folder = packFolderOf(name);
    char range[160];
    if (end > packMostUnpacked) {
        std::snprintf(range, sizeof range, "it claims bytes %llu to %llu, past the %llu MiB a pack may hold",
                      static_cast<unsigned long long>(start), static_cast<unsigned long long>(end),
                      static_cast<unsigned long long>(packMostUnpacked >> 20));
    } else {
        std::snprintf(range, sizeof range, "it needs bytes %llu to %llu, the pack holds %zu",
                      static_cast<unsigned long long>(start), static_cast<unsigned long long>(end), packAvailable);
    }
    if (file) {
        std::fprintf(stderr, "%s: %s cannot be read whole from the pack (%s); read from %s instead\n",
                     packPath.c_str(), name, range, folder.c_str());
    } else if (end > packMostUnpacked) {
        packRefusedNames.insert(name);
        std::fprintf(stderr, "%s: %s cannot be read from the pack (%s) and %s has no copy; taken as missing\n",
                     packPath.c_str(), name, range, folder.c_str());
    } else {
        std::fprintf(stderr, "%s: %s runs past the end of the pack (%s); read as far as it goes\n",
                     packPath.c_str(), name, range);
    }
    return file;
}

}  // namespace

int packOpenArchive(const char* path)
{
    packCloseArchive();
    packRefusedNames.clear();
    if (!path) return 1;
    errno = 0;
    DataFileOpen opened;
    const int file = openDataFile(path, opened);
    const PackFileSize size = file >= 0 ? packFileSize(file) : PackFileSize{};
    packHandle = file >= 0 ? gzdopen(file, "rb") : nullptr;
    if (!packHandle) {
        // No pack at all is the normal way to run from the data folder.
        if (opened == DataFileOpen::notRegular) {
            std::fprintf(stderr, "%s is not a regular file\n", path);
        } else if (errno != 0 && errno != ENOENT) {
            std::fprintf(stderr, "%s: cannot open: %s\n", path, std::strerror(errno));
        }
        if (file >= 0) close(file);
        return 1;
    }
    ++packGeneration;
    packPath = path;
    gzbuffer(packHandle, static_cast<unsigned>(std::clamp<long>(size.packed, 64, packGzipBuffer)));
    // Room past the stated size, so that the read reaching the end asks for
    // more and zlib checks the trailer, even when damage has made the
    // stream a little longer than it says. Taken as it is needed.
    packRoomHint = size.unpacked > 0 ? std::min<size_t>(size.unpacked + packHintSlack, packMostUnpacked) : 0;

    // A short header leaves the rest as it starts out, so a pack shorter than
    // the header has an empty directory.
    std::memcpy(packHeader, packInitialHeader, packHeaderSize);
    packUnpackTo(packHeaderSize);
    if (packAvailable > 0) std::memcpy(packHeader, packData.get(), std::min(packAvailable, packHeaderSize));

    // gzopen reads a file without a gzip header as it is; such a file is not
    // a pack, and every name is then read from disk.
    if (gzdirect(packHandle)) {
        std::fprintf(stderr, "%s: %s; reading files from disk\n", path,
                     packAvailable == 0 ? "empty file" : "not a gzip file");
        packCloseArchive();
        return 1;
    }
    if (packAvailable < packHeaderSize) {
        if (!packStreamBroken()) packReport(PackProblemShortHeader, "shorter than the %zu-byte header", packHeaderSize);
        packDirectoryCut = packStreamBroken();
    }
    return 0;
}

void packCloseArchive()
{
    if (!packHandle) return;
    packSayStreamFault();
    gzclose(packHandle);
    packHandle = nullptr;
    ++packGeneration;
    packReleaseData();
}

void packDropUnpacked()
{
    if (!packHandle) return;
    packSayStreamFault();
    packForgetUnpacked();
    gzrewind(packHandle);
}

PackStream* packOpen(const char* name)
{
    if (!name) return nullptr;
    if (packHandle) {
        uint32_t directory = packGet32(packHeader + 4);
        uint32_t count = packGet32(packHeader + 8);
        size_t length = std::strlen(name);
        uint64_t at = directory;
        for (uint32_t i = 0; i < count; ++i, at += packEntrySize) {
            if (at + packEntrySize > packMostUnpacked) {
                packReport(PackProblemDirectory, "directory runs past the %llu MiB a pack may hold",
                           static_cast<unsigned long long>(packMostUnpacked >> 20));
                break;
            }
            if (!packUnpackTo(at + packEntrySize)) {
                if (!packStreamBroken()) packReport(PackProblemDirectory, "directory runs past the end of the data");
                packDirectoryCut = packStreamBroken();
                break;
            }
            const unsigned char* entry = packData.get() + at;
            // As strcmp, but within the 56-byte field: the entry's NUL must
            // sit where the name ends, so an unterminated field matches nothing.
            if (length < packNameField && entry[length] == 0 && std::memcmp(entry, name, length) == 0) {
                const uint32_t offset = packGet32(entry + packNameField), size = packGet32(entry + packNameField + 4);
                const uint64_t end = uint64_t{offset} + size;
                // The libraries read their files whole, so unpacking all of
                // it now costs nothing extra and tells whether it is there.
                // One past the cap is not unpacked at all.
                if (end > packMostUnpacked || !packUnpackTo(end)) {
                    if (FILE* file = packStandIn(name, offset, end)) return new PackStream{1, file, 0, 0, 0, 0};
                    if (end > packMostUnpacked) return nullptr;
                    return new PackStream{0, nullptr, offset, size, 0, packGeneration, true};
                }
                return new PackStream{0, nullptr, offset, size, 0, packGeneration};
            }
        }
    }
    FILE* file = packOpenPlainFile(name);
    if (!file) return nullptr;
    // Without the whole directory the pack may have held it.
    if (packHandle && packDirectoryCut && !packFault.said) packCountForTheFault(name, true);
    return new PackStream{1, file, 0, 0, 0, 0};
}

PackStream* packOpenPlain(const char* name)
{
    if (!name) return nullptr;
    FILE* file = packOpenPlainFile(name);
    return file ? new PackStream{1, file, 0, 0, 0, 0} : nullptr;
}

const char* packStreamOrigin(const PackStream* stream)
{
    return stream && stream->kind == 0 ? packPath.c_str() : nullptr;
}

bool packRefused(const char* name)
{
    return name && packRefusedNames.count(name) > 0;
}

void packClose(PackStream* stream)
{
    if (!stream) return;
    if (stream->kind == 1) std::fclose(stream->file);
    delete stream;
}

unsigned packReadBytes(void* buffer, unsigned length, PackStream* stream)
{
    if (!stream || length == 0) return 0;
    if (stream->kind == 1) return static_cast<unsigned>(std::fread(buffer, 1, length, stream->file));

    // A stream whose archive has been closed has nothing left to read.
    if (!packHandle || stream->generation != packGeneration) return 0;
    uint32_t wanted = std::min(length, stream->size - stream->position);
    uint64_t start = uint64_t{stream->offset} + stream->position;
    packUnpackTo(start + wanted);
    uint64_t got = packAvailable > start ? std::min<uint64_t>(wanted, packAvailable - start) : 0;
    if (got < wanted && !packStreamBroken() && !stream->cutShown) {
        packReport(PackProblemEntry, "an entry runs past the end of the data (bytes %llu to %llu of %zu)",
                   static_cast<unsigned long long>(start), static_cast<unsigned long long>(start + wanted), packAvailable);
    }
    if (got > 0) std::memcpy(buffer, packData.get() + start, static_cast<size_t>(got));
    stream->position += static_cast<uint32_t>(got);
    return static_cast<unsigned>(got);
}

unsigned packRead(void* buffer, int size, int count, PackStream* stream)
{
    // Negative sizes read nothing rather than wrapping to a huge length.
    if (size <= 0 || count <= 0) return 0;
    uint64_t length = static_cast<uint64_t>(size) * static_cast<uint64_t>(count);
    return packReadBytes(buffer, static_cast<unsigned>(std::min<uint64_t>(length, 0xFFFFFFFFu)), stream);
}

int packSeek(PackStream* stream, int offset, signed char origin)
{
    if (!stream) return 0;
    if (stream->kind == 1) {
        std::fseek(stream->file, offset, origin);
        return 0;
    }
    // Unsigned arithmetic: a target before the start wraps to a large value
    // and is clamped to the end like any target past it.
    uint32_t delta = static_cast<uint32_t>(offset);
    switch (origin) {
    case 0: stream->position = delta; break;
    case 1: stream->position += delta; break;
    case 2: stream->position = stream->size + delta; break;
    default: break;
    }
    if (stream->position > stream->size) stream->position = stream->size;
    return 0;
}

int packTell(PackStream* stream)
{
    if (!stream) return 0;
    if (stream->kind == 1) return static_cast<int>(std::ftell(stream->file));
    return static_cast<int>(stream->position);
}

int packEof(PackStream* stream)
{
    if (!stream) return 1;
    if (stream->kind == 1) return std::feof(stream->file);
    return stream->position == stream->size;
}
