// The Impulse Tracker layout, little-endian throughout: a 0xC0-byte song
// header, the order list, then tables of 32-bit offsets to the instrument,
// sample and pattern headers.
#include "platform/it_extent.h"

#include <algorithm>

namespace {

constexpr uint64_t SongHeaderBytes = 0xC0;
constexpr uint64_t InstrumentBytes = 554;
constexpr uint64_t OldInstrumentBytes = 0x1F0;  // trackers before format 2.00
constexpr uint64_t SampleHeaderBytes = 0x50;
constexpr uint64_t PatternHeaderBytes = 8;

enum SampleFlags : uint8_t {
    SampleHasData = 1,
    Sample16Bit = 2,
    SampleStereo = 4,
    SampleCompressed = 8,
};

// Reads that never leave the file; `ok` turns false at the first that would.
struct Reader {
    const uint8_t* data;
    uint64_t size;
    bool ok = true;

    uint32_t u8(uint64_t at)
    {
        if (at >= size) return ok = false, 0;
        return data[at];
    }
    uint32_t u16(uint64_t at) { return u8(at) | u8(at + 1) << 8; }
    uint32_t u32(uint64_t at) { return u16(at) | u16(at + 2) << 16; }
};

// Compressed sample data: per channel, blocks of up to 0x8000 (8-bit) or
// 0x4000 (16-bit) sample frames, each a 16-bit byte count and its bytes.
uint64_t compressedEnd(Reader& in, uint64_t at, uint64_t frames, bool sixteenBit, bool stereo)
{
    const uint64_t perBlock = sixteenBit ? 0x4000 : 0x8000;
    const uint64_t blocks = (frames + perBlock - 1) / perBlock * (stereo ? 2 : 1);
    for (uint64_t i = 0; i < blocks; ++i) {
        const uint32_t bytes = in.u16(at);
        if (!in.ok) return at + 2;
        at += 2 + bytes;
    }
    return at;
}

uint64_t sampleEnd(Reader& in, uint64_t header)
{
    uint64_t end = header + SampleHeaderBytes;
    const uint32_t flags = in.u8(header + 0x12);
    const uint64_t frames = in.u32(header + 0x30);
    const uint64_t pointer = in.u32(header + 0x48);
    if (!in.ok || !(flags & SampleHasData) || frames == 0) return end;
    const bool sixteenBit = flags & Sample16Bit, stereo = flags & SampleStereo;
    if (flags & SampleCompressed) return std::max(end, compressedEnd(in, pointer, frames, sixteenBit, stereo));
    return std::max(end, pointer + frames * (sixteenBit ? 2 : 1) * (stereo ? 2 : 1));
}

}  // namespace

std::optional<uint64_t> itFileExtent(const uint8_t* data, size_t size)
{
    if (size < 4 || !std::equal(data, data + 4, "IMPM")) return std::nullopt;
    Reader in{data, size};
    const uint32_t orders = in.u16(0x20), instruments = in.u16(0x22), samples = in.u16(0x24),
                   patterns = in.u16(0x26);
    const uint32_t formatVersion = in.u16(0x2A), special = in.u16(0x2E);
    const uint64_t tables = SongHeaderBytes + orders;
    uint64_t end = tables + 4ull * (instruments + samples + patterns);
    if (!in.ok) return end;
    if (special & 1) end = std::max<uint64_t>(end, in.u32(0x38) + static_cast<uint64_t>(in.u16(0x36)));

    const uint64_t instrumentBytes = formatVersion >= 0x200 ? InstrumentBytes : OldInstrumentBytes;
    for (uint32_t i = 0; i < instruments && in.ok; ++i) {
        const uint64_t at = in.u32(tables + 4ull * i);
        if (at != 0) end = std::max(end, at + instrumentBytes);
    }
    for (uint32_t i = 0; i < samples && in.ok; ++i) {
        const uint64_t at = in.u32(tables + 4ull * (instruments + i));
        if (at != 0) end = std::max(end, sampleEnd(in, at));
    }
    for (uint32_t i = 0; i < patterns && in.ok; ++i) {
        // Offset 0: an empty pattern, stored nowhere.
        const uint64_t at = in.u32(tables + 4ull * (instruments + samples + i));
        if (at != 0) end = std::max(end, at + PatternHeaderBytes + in.u16(at));
    }
    // A header read past the end: its part cannot fit either.
    return in.ok ? end : std::max<uint64_t>(end, size + 1);
}
