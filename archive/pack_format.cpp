// Writing and whole-file unpacking of the pack layout. Depends on zlib.
#include "archive/pack_format.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

// Turns named byte blocks into a compressed pack and back again. On the way out, packLayout builds
// the plain stream, packGzip compresses it and packWriteFile puts bytes on disk; on the way in,
// packGunzipFile yields the plain stream that packParse splits into a header and entries. Both
// directions go through packPut32 and packGet32, so the byte order is fixed whatever the machine.
// No state is kept between calls. Failure shows as an empty vector or false, with the reason in
// `error` where there is one.
uint32_t packGet32(const unsigned char* bytes)
{
    // Widened before shifting: a top byte of 128 or more would otherwise be shifted into the sign
    // bit of an int.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void packPut32(unsigned char* bytes, uint32_t value)
{
    // Low byte first: 300 is stored as 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::string packNameProblem(const std::string& name)
{
    if (name.empty()) return "empty name";
    // The length is stored nowhere, and readers end a name at its first NUL, so such a name would
    // come back cut short.
    if (name.find('\0') != std::string::npos) return "name holds a NUL byte";
    if (name.size() > packMaxNameLength) {
        return "name \"" + name + "\" has " + std::to_string(name.size()) + " characters; at most " +
               std::to_string(packMaxNameLength) + " fit";
    }
    return {};
}

// Sizes are added up first, so the buffer is allocated once and every offset is known to fit its
// field. Members of 10 and 5 bytes start at 12 + 2 * 64 = 140 and at 150, 155 bytes in all. No
// members still give a 12-byte header, so an empty result always means failure. Duplicate names
// are all stored, and packOpen takes the first.
std::vector<unsigned char> packLayout(const std::vector<PackMember>& members, std::string& error)
{
    // Summed in 64 bits, so the limit check below sees the true total before anything is narrowed
    // to 32.
    uint64_t total = packHeaderSize + packEntrySize * static_cast<uint64_t>(members.size());
    for (const PackMember& member : members) {
        std::string problem = packNameProblem(member.name);
        if (!problem.empty()) {
            error = problem;
            return {};
        }
        total += member.data.size();
    }
    if (total > std::numeric_limits<uint32_t>::max()) {
        error = "pack would be larger than 4 GiB";
        return {};
    }

    // The zero fill also supplies each name's NUL and padding, as only the name's own bytes are
    // copied in.
    std::vector<unsigned char> out(static_cast<size_t>(total), 0);
    PackHeader header;
    std::memcpy(out.data(), header.identifier, 4);
    packPut32(&out[4], packHeaderSize);
    packPut32(&out[8], static_cast<uint32_t>(members.size()));

    size_t entry = packHeaderSize;
    size_t offset = packHeaderSize + packEntrySize * members.size();
    for (const PackMember& member : members) {
        std::memcpy(&out[entry], member.name.data(), member.name.size());
        packPut32(&out[entry + packNameField], static_cast<uint32_t>(offset));
        packPut32(&out[entry + packNameField + 4], static_cast<uint32_t>(member.data.size()));
        // An empty last member has its offset at the very end of `out`, where there is no element
        // to index.
        if (!member.data.empty()) std::memcpy(&out[offset], member.data.data(), member.data.size());
        entry += packEntrySize;
        offset += member.data.size();
    }
    return out;
}

namespace {

// Input bytes that share one choice of level.
constexpr size_t packSegment = size_t{1} << 17;

// Whether deflate saves at least a sixteenth of a segment. PNG and JPEG data
// does not shrink, and unpacking it from stored blocks costs only a copy.
bool packWorthCompressing(z_stream& probe, const unsigned char* data, size_t size, std::vector<unsigned char>& scratch)
{
    // One probe state serves all segments; the reset also clears total_out, and the output itself
    // is thrown away.
    deflateReset(&probe);
    probe.next_in = const_cast<Bytef*>(data);
    probe.avail_in = static_cast<uInt>(size);
    probe.next_out = scratch.data();
    probe.avail_out = static_cast<uInt>(scratch.size());
    deflate(&probe, Z_FINISH);
    // A full segment of 131072 bytes must come out below 122880. An empty one gives 0 < 0 at best,
    // so it counts as not worth it.
    return probe.total_out < size - size / 16;
}

// A deflate stream writing into a growing buffer.
struct PackDeflater {
    z_stream stream{};
    std::vector<unsigned char> out;
    // Bytes of `out` that deflate has filled; the rest is spare room.
    size_t used = 0;

    // Called before every deflate call, because a resize can move the buffer and leave next_out
    // dangling. At least 64 KiB is free afterwards.
    void makeRoom()
    {
        if (out.size() - used < (size_t{1} << 16)) out.resize(std::max(used + (size_t{1} << 16), out.size() * 2));
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<uInt>(out.size() - used);
    }
    void took() { used = out.size() - stream.avail_out; }
    int run(int flush)
    {
        // A full output buffer may mean more is pending, so the call repeats until space is left
        // over, by which time all input is consumed. If the output had ended exactly at the
        // buffer's edge, the extra call returns Z_BUF_ERROR, which packGzip accepts between
        // segments.
        int status;
        do {
            makeRoom();
            status = deflate(&stream, flush);
            took();
        } while (stream.avail_out == 0 && status != Z_STREAM_ERROR);
        return status;
    }
    int setLevel(int level)
    {
        // Flushes what came at the old level first; retried while it needs
        // more output space.
        int status;
        do {
            makeRoom();
            status = deflateParams(&stream, level, Z_DEFAULT_STRATEGY);
            took();
        } while (status == Z_BUF_ERROR);
        return status;
    }
};

}  // namespace

std::vector<unsigned char> packGzip(const std::vector<unsigned char>& data)
{
    PackDeflater deflater;
    z_stream probe{};
    // windowBits 15 + 16: a gzip wrapper; deflate writes mtime 0 and no name
    // unless given a header, which keeps builds byte-identical.
    if (deflateInit2(&deflater.stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    if (deflateInit2(&probe, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        deflateEnd(&deflater.stream);
        return {};
    }
    // Sized for the worst case, so one Z_FINISH call completes any segment.
    std::vector<unsigned char> scratch(deflateBound(&probe, packSegment));
    deflater.out.resize(data.size() / 2 + 1024);

    bool ok = true;
    int level = Z_BEST_COMPRESSION;
    size_t at = 0;
    // The body runs once even for empty data, which still needs a gzip header and trailer. 300000
    // bytes go through as 131072, 131072 and 37856, only the last with Z_FINISH.
    do {
        size_t size = std::min(packSegment, data.size() - at);
        int wanted = packWorthCompressing(probe, data.data() + at, size, scratch) ? Z_BEST_COMPRESSION
                                                                                 : Z_NO_COMPRESSION;
        if (wanted != level) {
            deflater.stream.avail_in = 0;
            ok = ok && deflater.setLevel(wanted) == Z_OK;
            level = wanted;
        }
        deflater.stream.next_in = const_cast<Bytef*>(data.data() + at);
        deflater.stream.avail_in = static_cast<uInt>(size);
        at += size;
        int status = deflater.run(at == data.size() ? Z_FINISH : Z_NO_FLUSH);
        ok = ok && (at == data.size() ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR);
    } while (ok && at < data.size());

    deflateEnd(&probe);
    deflateEnd(&deflater.stream);
    if (!ok) return {};
    // Drops the spare room, which would otherwise follow the gzip trailer as junk.
    deflater.out.resize(deflater.used);
    return deflater.out;
}

bool packGunzipFile(const std::string& path, std::vector<unsigned char>& data, std::string& error)
{
    data.clear();
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    unsigned char chunk[1 << 16];
    bool ok = true;
    for (;;) {
        int got = gzread(file, chunk, sizeof chunk);
        if (got > 0) data.insert(data.end(), chunk, chunk + got);
        // A full chunk says nothing about the end; a short or failed read does, and gzerror then
        // tells a clean end from damage.
        if (got == static_cast<int>(sizeof chunk)) continue;
        int code = Z_OK;
        const char* message = gzerror(file, &code);
        if (code != Z_OK) {
            error = std::string("corrupt gzip stream at byte ") + std::to_string(data.size()) + " (" + message + ")";
            ok = false;
        }
        break;
    }
    // zlib passes a file without a gzip header through unchanged and without error, so this has to
    // be asked separately.
    if (ok && gzdirect(file)) {
        error = "not a gzip file";
        ok = false;
    }
    gzclose(file);
    return ok;
}

bool packParse(const std::vector<unsigned char>& data, PackHeader& header, std::vector<PackEntry>& entries,
               std::string& error)
{
    entries.clear();
    if (data.size() < packHeaderSize) {
        error = "shorter than the 12-byte header";
        return false;
    }
    std::memcpy(header.identifier, data.data(), 4);
    header.directoryOffset = packGet32(&data[4]);
    header.entryCount = packGet32(&data[8]);
    // 64 bits wide, so an offset near 4 GiB cannot wrap round and pass the bounds check.
    uint64_t at = header.directoryOffset;
    for (uint32_t i = 0; i < header.entryCount; ++i, at += packEntrySize) {
        // With 140 bytes, a directory at 12 and a count of 3, the entries at 12 and 76 fit and the
        // one at 140 fails, leaving two in `entries`. Only the directory is checked here; data
        // offsets and sizes are handed on as stored.
        if (at + packEntrySize > data.size()) {
            error = "directory runs past the end of the data (entry " + std::to_string(i) + " of " +
                    std::to_string(header.entryCount) + ")";
            return false;
        }
        const unsigned char* raw = &data[static_cast<size_t>(at)];
        const void* nul = std::memchr(raw, 0, packNameField);
        PackEntry entry;
        size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - raw) : packNameField;
        entry.name.assign(reinterpret_cast<const char*>(raw), length);
        entry.terminated = nul != nullptr;
        entry.dataOffset = packGet32(raw + packNameField);
        entry.dataSize = packGet32(raw + packNameField + 4);
        entries.push_back(std::move(entry));
    }
    return true;
}

bool packWriteFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only now, so a full disk can first show up here. A failed
    // write leaves the partial file in place.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) error = "write failed";
    return ok;
}
