// The archive reader over arbitrary bytes: the input is split into a pack
// file and a script of opens, reads, seeks and closes on a few streams.
// Depends on libFuzzer and the archive reader. The reader reports bad packs
// on stderr; run with -close_fd_mask=2 to keep that out of the fuzzer's log.
#include "archive/pack_file.h"
#include "fuzz/fuzz_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pack under test and one plain file, in the scratch folder, so that
// fallback streams are exercised too. Absolute paths: libFuzzer's own
// paths stay relative to where it was started.
struct FuzzPlace {
    std::string pack;
    std::vector<std::string> names;
};

const FuzzPlace& fuzzPlace()
{
    static const FuzzPlace place = [] {
        const std::string& folder = fuzzFolder();
        const std::string plain = "plain file bytes";
        fuzzWriteFile(folder + "/plain.bin", reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
        return FuzzPlace{folder + "/data.pak.gz",
                         {"data/a", "data/beq2.it", "data/inicio/fondo.png", folder + "/plain.bin", ""}};
    }();
    return place;
}

struct Script {
    const uint8_t* at;
    const uint8_t* end;
    uint8_t next() { return at < end ? *at++ : 0; }
    int32_t next32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | next();
        return static_cast<int32_t>(value);
    }
    bool done() const { return at >= end; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzPlace& place = fuzzPlace();
    // First two bytes: how much of the rest is the pack; the remainder
    // drives the calls.
    if (size < 2) return 0;
    size_t packSize = std::min<size_t>(size - 2, static_cast<size_t>(data[0]) << 8 | data[1]);
    const uint8_t* pack = data + 2;
    fuzzWriteFile(place.pack, pack, packSize);

    packOpenArchive(place.pack.c_str());
    Script script{pack + packSize, data + size};
    PackStream* streams[3] = {};
    static std::vector<unsigned char> buffer(1 << 16);
    for (int step = 0; step < 256 && !script.done(); ++step) {
        uint8_t op = script.next();
        PackStream*& stream = streams[op % 3];
        switch ((op >> 2) % 6) {
        case 0:
            packClose(stream);
            stream = packOpen(place.names[script.next() % place.names.size()].c_str());
            break;
        case 1:
            if (stream) packReadBytes(buffer.data(), static_cast<uint16_t>(script.next32()) % buffer.size(), stream);
            break;
        case 2:
            if (stream) {
                int itemSize = script.next() % 9 - 1;
                int count = script.next() % 200 - 2;
                packRead(buffer.data(), itemSize, count, stream);
            }
            break;
        case 3:
            if (stream) packSeek(stream, script.next32(), static_cast<signed char>(script.next() % 4));
            break;
        case 4:
            if (stream) {
                int position = packTell(stream);
                int atEnd = packEof(stream);
                (void)position;
                (void)atEnd;
            }
            break;
        case 5:
            // Reopening the archive leaves older streams with nothing to read.
            if (script.next() % 8 == 0) packOpenArchive(place.pack.c_str());
            break;
        }
    }
    for (PackStream*& stream : streams) packClose(stream);
    packCloseArchive();
    return 0;
}
