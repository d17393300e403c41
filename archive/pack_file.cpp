// The packed archive reader over zlib's gz file interface, with plain-file
// fallback through stdio. Depends on zlib and pack_format.h (layout only).
//
// zlib can only seek in a gzip stream by unpacking it again from the start,
// so the archive is unpacked once, lazily and in order, into memory: the
// buffer grows only as far as the furthest byte a read has needed. Every
// stream then reads its own bytes at its own position, which is exactly what
// repositioning the one shared gzip handle before each read would give, but
// backward seeks and interleaved streams cost a memcpy instead of a rewind.
#include "archive/pack_file.h"

#include "archive/pack_format.h"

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
};

namespace {

constexpr unsigned char packInitialHeader[packHeaderSize] = {'1', '2', '3', 0};
constexpr size_t packStep = size_t{1} << 12;            // bytes unpacked per gzread at least
constexpr size_t packMaximumGrowth = size_t{1} << 26;  // and at most
// zlib's own buffers: unpacked data comes straight into the caller's buffer
// for reads of twice their size or more, so no step pays an extra copy.
// A small pack gets buffers only as large as the file.
constexpr unsigned packGzipBuffer = 1u << 15;
constexpr uint64_t packMaximumHint = uint64_t{1} << 29;
constexpr size_t packHintSlack = 4096;

// Problems of a pack, each reported once per opened archive.
enum PackProblem : unsigned {
    PackProblemCorrupt = 1,
    PackProblemTruncated = 2,
    PackProblemShortHeader = 4,
    PackProblemDirectory = 8,
    PackProblemEntry = 16,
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
std::set<std::string> packStandInsReported;  // names read from disk in place of an entry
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

// Once the gzip stream itself is reported broken, what it fails to deliver
// needs no second line.
bool packStreamBroken()
{
    return (packReported & (PackProblemCorrupt | PackProblemTruncated)) != 0;
}

void packNoteEnd()
{
    packEnded = true;
    int code = Z_OK;
    const char* message = gzerror(packHandle, &code);
    if (code == Z_BUF_ERROR) {
        packReport(PackProblemTruncated, "gzip stream ends early, after %zu unpacked bytes", packAvailable);
    } else if (code != Z_OK) {
        packReport(PackProblemCorrupt, "corrupt gzip stream at byte %zu (%s)", packAvailable, message);
    }
}

// Room for `size` unpacked bytes, growing by doubling but no further than
// the room the stream should need when that is enough; false when memory
// runs out.
bool packReserve(size_t size)
{
    if (size <= packCapacity) return true;
    size_t capacity = std::max({size, packCapacity * 2, size_t{4096}});
    if (size <= packRoomHint) capacity = std::min(capacity, packRoomHint);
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
    size.unpacked = static_cast<size_t>(std::min({uint64_t{packGet32(trailer)}, reach, packMaximumHint}));
    return size;
}

// Unpacks until `end` bytes are available or the stream ends; true when
// they are.
bool packUnpackTo(uint64_t end)
{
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
        if (!packReserve(packAvailable + want)) {
            packReport(PackProblemCorrupt, "out of memory after %zu unpacked bytes", packAvailable);
            packEnded = true;
            break;
        }
        int got = gzread(packHandle, packData.get() + packAvailable, static_cast<unsigned>(want));
        if (got > 0) packAvailable += static_cast<size_t>(got);
        // gzread only comes back short at the end of the data or on an error.
        if (got < static_cast<int>(want)) packNoteEnd();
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
    packStandInsReported.clear();
}

// The plain file standing in for an entry the pack lists but cannot deliver
// whole (cut off, or a broken stream), or null when there is none; said
// once per name.
FILE* packStandIn(const char* name, uint64_t start, uint64_t end)
{
    FILE* file = std::fopen(name, "rb");
    if (!file || !packStandInsReported.insert(name).second) return file;
    std::fprintf(stderr, "%s: %s cannot be read whole from the pack (it needs bytes %llu to %llu, the pack gives %zu); "
                 "read from disk instead\n",
                 packPath.c_str(), name, static_cast<unsigned long long>(start),
                 static_cast<unsigned long long>(end), packAvailable);
    return file;
}

}  // namespace

int packOpenArchive(const char* path)
{
    packCloseArchive();
    if (!path) return 1;
    errno = 0;
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    const PackFileSize size = file >= 0 ? packFileSize(file) : PackFileSize{};
    packHandle = file >= 0 ? gzdopen(file, "rb") : nullptr;
    if (!packHandle) {
        // No pack at all is the normal way to run from the data folder.
        if (errno != 0 && errno != ENOENT) std::fprintf(stderr, "%s: cannot open: %s\n", path, std::strerror(errno));
        if (file >= 0) close(file);
        return 1;
    }
    ++packGeneration;
    packPath = path;
    gzbuffer(packHandle, static_cast<unsigned>(std::clamp<long>(size.packed, 64, packGzipBuffer)));
    // Room past the stated size, so that the read reaching the end asks for
    // more and zlib checks the trailer, even when damage has made the
    // stream a little longer than it says. Taken as it is needed.
    packRoomHint = size.unpacked > 0 ? size.unpacked + packHintSlack : 0;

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
    if (packAvailable < packHeaderSize && !packStreamBroken()) {
        packReport(PackProblemShortHeader, "shorter than the %zu-byte header", packHeaderSize);
    }
    return 0;
}

void packCloseArchive()
{
    if (!packHandle) return;
    gzclose(packHandle);
    packHandle = nullptr;
    ++packGeneration;
    packReleaseData();
}

void packDropUnpacked()
{
    if (!packHandle) return;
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
            if (!packUnpackTo(at + packEntrySize)) {
                if (!packStreamBroken()) packReport(PackProblemDirectory, "directory runs past the end of the data");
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
                if (!packUnpackTo(end)) {
                    if (FILE* file = packStandIn(name, offset, end)) return new PackStream{1, file, 0, 0, 0, 0};
                }
                return new PackStream{0, nullptr, offset, size, 0, packGeneration};
            }
        }
    }
    FILE* file = std::fopen(name, "rb");
    if (!file) return nullptr;
    return new PackStream{1, file, 0, 0, 0, 0};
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
    if (got < wanted && !packStreamBroken()) {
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
