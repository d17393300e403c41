// Scratch files and packs for the fuzz targets. Depends on zlib, the pack
// layout and the archive reader.
#include "fuzz/fuzz_files.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "archive/pack_file.h"
#include "archive/pack_format.h"

// Turns each fuzz input into something the readers can open by absolute path, inside one temporary
// folder per process. fuzzPlaceInput chooses the route: a plain file, or a single-entry pack
// framed as gzip by hand and then opened as the archive. Failing to make the folder, open a file
// or lay out a pack aborts the process.
const std::string& fuzzFolder()
{
    static const std::string folder = [] {
        char shm[] = "/dev/shm/brastelwick-fuzz-XXXXXX";
        char tmp[] = "/tmp/brastelwick-fuzz-XXXXXX";
        const char* made = mkdtemp(shm);
        if (!made) made = mkdtemp(tmp);
        if (!made) std::abort();
        std::string path = made;
        std::filesystem::create_directories(path + "/data");
        // The exit handler captures nothing, so it needs a static copy of the path; built before
        // atexit is called, the copy outlives the handler's run.
        static std::string removed = path;
        std::atexit([] { std::filesystem::remove_all(removed); });
        return path;
    }();
    return folder;
}

void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    // An empty input still replaces the previous one, because opening with "wb" has already
    // truncated the file.
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void fuzzWritePack(const std::string& path, const std::string& name, const uint8_t* data, size_t size)
{
    std::vector<PackMember> members(1);
    members[0].name = name;
    members[0].data.assign(data, data + size);
    std::string error;
    const std::vector<unsigned char> layout = packLayout(members, error);
    if (layout.empty()) std::abort();

    // gzip header (no name, mtime 0), stored deflate blocks, CRC-32, size.
    std::vector<unsigned char> out = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    size_t at = 0;
    do {
        // A stored block's length field has 16 bits: a 70000-byte layout becomes blocks of 65535
        // and 4465, the second marked last.
        const size_t length = std::min<size_t>(layout.size() - at, 65535);
        const bool last = at + length == layout.size();
        // Length and its complement go low byte first, so 4465 (0x1171) gives 71 11 8e ee.
        const unsigned char block[5] = {static_cast<unsigned char>(last), static_cast<unsigned char>(length),
                                        static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(~length),
                                        static_cast<unsigned char>(~length >> 8)};
        out.insert(out.end(), block, block + 5);
        out.insert(out.end(), layout.begin() + static_cast<long>(at), layout.begin() + static_cast<long>(at + length));
        at += length;
    } while (at < layout.size());
    unsigned char trailer[8];
    packPut32(trailer, static_cast<uint32_t>(crc32(0, layout.data(), static_cast<uInt>(layout.size()))));
    packPut32(trailer + 4, static_cast<uint32_t>(layout.size()));
    out.insert(out.end(), trailer, trailer + 8);
    fuzzWriteFile(path, out.data(), out.size());
}

std::string fuzzPlaceInput(FuzzSource source, const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = fuzzFolder() + "/" + name;
    if (source == FuzzSource::pack) {
        // A plain file left by an earlier input would otherwise still exist under the name the
        // pack must supply.
        std::remove(path.c_str());
        const std::string pack = fuzzFolder() + "/data.pak.gz";
        fuzzWritePack(pack, path, data, size);
        packOpenArchive(pack.c_str());
    } else {
        fuzzWriteFile(path, data, size);
    }
    return path;
}
