// Impulse Tracker writer: lays out the IMPM header, order list, parapointers,
// IMPS sample headers, packed patterns and signed PCM in one byte buffer.
// Depends only on the standard library.
#include "tools/itwriter/it_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace it {

namespace {

// Turns a Module in memory into the bytes of an .it file and saves them. saveModule runs
// moduleProblem first and goes on only when that returns an empty string; writeModule then appends
// everything to a single ByteWriter. File offsets are simply the buffer's size at the moment a
// block starts, so pointer slots go out as zeros and are patched once their target's position is
// known. Blocks follow a fixed order: header, orders, pointer tables, sample headers, packed
// patterns, sample data.
constexpr uint16_t trackerVersion = 0x0214;
constexpr uint16_t flagStereo = 1;
constexpr uint16_t flagLinearSlides = 8;
constexpr uint8_t channelDisabled = 128;
constexpr int maxChannels = 64;
// One less than 256 because writeModule may append OrderEnd after the capped orders.
constexpr size_t maxOrders = 255;  // plus the end marker
constexpr size_t maxPatterns = 200;
constexpr size_t maxSamples = 99;

// Pattern mask bits: a value follows, or "same as the last one in this channel".
constexpr uint8_t maskNote = 1, maskInstrument = 2, maskVolume = 4, maskCommand = 8;
constexpr uint8_t maskLastNote = 16, maskLastInstrument = 32, maskLastVolume = 64, maskLastCommand = 128;

// Append-only buffer whose size doubles as the current file offset. Multi-byte values are written
// low byte first whatever the host's byte order, so 0x0214 becomes 14 02.
class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // The array reference accepts only four-character literals, and their terminator is left out
    // of the file.
    void magic(const char (&tag)[5]) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(tag[i]));
    }
    // The last byte is zero even for long text: with width 26, at most 25 characters of s are
    // kept.
    void text(const std::string& s, size_t width) {  // zero-padded, always terminated
        for (size_t i = 0; i < width; ++i) u8(i + 1 < width && i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    // Overwrites four bytes that must already exist; it does not grow the buffer. Used to fill
    // pointer slots that were first written as zeros.
    void putU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    void putU16(size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
};

// The bounds passed in must lie within 0 to 255, or the cast would drop high bits.
uint8_t clampByte(int v, int lo, int hi) { return static_cast<uint8_t>(std::clamp(v, lo, hi)); }

// Counts sample frames, not bytes: 100 16-bit values give 100. For stereo it is the left channel's
// length alone, which is also what the sample header stores.
size_t sampleLength(const Sample& s) { return s.sixteenBit ? s.pcm16.size() : s.pcm8.size(); }

// loopEnd is exclusive, so with 100 frames a loop of 0 to 100 is valid and 0 to 101 is not. The
// sign test on loopStart comes first and, with the second test, guarantees a positive loopEnd
// before the cast to size_t.
bool loopValid(const Sample& s) {
    return s.loopStart >= 0 && s.loopEnd > s.loopStart && static_cast<size_t>(s.loopEnd) <= sampleLength(s);
}

// The widest pattern decides how many channels are enabled in the header. The result stays within
// 1 to 64 even with no patterns or an oversized one.
int moduleChannels(const Module& m) {
    int channels = 1;
    for (const Pattern& p : m.patterns) channels = std::max(channels, std::min(p.channels, maxChannels));
    return channels;
}

// Notes are kept 1-based in memory so 0 can mean "empty"; the file counts
// C-0 as 0.
uint8_t fileNote(uint8_t note) { return note >= 1 && note <= 120 ? static_cast<uint8_t>(note - 1) : note; }

// What was last written for one channel, used to shorten later cells. The fields are int so that
// -1 can stand for "nothing yet": no uint8_t cell value or mask equals it, so the first use of a
// column is written in full.
struct ChannelMemory {
    int mask = -1;
    int note = -1, instrument = -1, volume = -1, command = -1, param = -1;
};

// Packs cells row by row, leaving out what the channel's memory already holds. Take note 61 with
// instrument 1 in channel 0 on three rows running. The first gives mask 3 and bytes 81 03 3C 01.
// The second repeats both values, so its mask is 48 and it gives 81 30. The third has that same
// mask again and gives just 01. Memory starts afresh for each pattern, so patterns can be played
// in any order.
std::vector<uint8_t> packPattern(const Pattern& p) {
    ByteWriter out;
    std::array<ChannelMemory, maxChannels> memory{};
    const int channels = std::clamp(p.channels, 0, maxChannels);
    const int rows = std::max(p.rows, 0);
    for (int row = 0; row < rows; ++row) {
        for (int ch = 0; ch < channels; ++ch) {
            // The row stride is the pattern's own channel count, not the clamped one; otherwise
            // rows of a pattern wider than 64 channels would be read from the wrong cells.
            const size_t index = static_cast<size_t>(row) * static_cast<size_t>(p.channels) + static_cast<size_t>(ch);
            // Cells missing from a short vector count as empty, and the row still gets its end
            // byte.
            if (index >= p.cells.size()) continue;
            const Cell& c = p.cells[index];
            ChannelMemory& mem = memory[static_cast<size_t>(ch)];
            uint8_t mask = 0;
            if (c.note != NoteNone) mask |= c.note == mem.note ? maskLastNote : maskNote;
            if (c.instrument != 0) mask |= c.instrument == mem.instrument ? maskLastInstrument : maskInstrument;
            if (c.volume != VolumeNone) mask |= c.volume == mem.volume ? maskLastVolume : maskVolume;
            // Command and parameter are compared as a pair, since one mask bit covers both: the
            // same command with a new parameter is written again in full.
            if (c.command != 0) {
                mask |= c.command == mem.command && c.param == mem.param ? maskLastCommand : maskCommand;
            }
            // An empty cell takes no bytes and leaves the memory alone, so a value can still be
            // matched many rows later.
            if (mask == 0) continue;
            // Channels are numbered from 1 here, which keeps the byte 0 free to mark the end of a
            // row.
            const uint8_t channelByte = static_cast<uint8_t>(ch + 1);
            // The high bit announces that a mask byte follows. Without it the reader reuses the
            // channel's previous mask, so mem.mask must change exactly when a mask is written.
            if (mask == mem.mask) {
                out.u8(channelByte);
            } else {
                out.u8(channelByte | 0x80);
                out.u8(mask);
                mem.mask = mask;
            }
            // From here only the "value follows" bits produce bytes, in the fixed order note,
            // instrument, volume, command. The "same as last" bits are complete in the mask
            // itself. Memory keeps the cell's raw value, as the comparisons above use raw values
            // too.
            if (mask & maskNote) {
                out.u8(fileNote(c.note));
                mem.note = c.note;
            }
            if (mask & maskInstrument) {
                out.u8(c.instrument);
                mem.instrument = c.instrument;
            }
            if (mask & maskVolume) {
                out.u8(std::min<uint8_t>(c.volume, 64));
                mem.volume = c.volume;
            }
            if (mask & maskCommand) {
                out.u8(c.command);
                out.u8(c.param);
                mem.command = c.command;
                mem.param = c.param;
            }
        }
        out.u8(0);
    }
    return out.bytes;
}

// Appends exactly 80 bytes. writeModule relies on this layout when it patches the sample pointer,
// so a field added, removed or resized here moves that slot.
void writeSampleHeader(ByteWriter& out, const Sample& s) {
    const size_t length = sampleLength(s);
    uint8_t flags = 0;
    if (length > 0) flags |= 1;
    if (s.sixteenBit) flags |= 2;
    if (!s.pcm16Right.empty()) flags |= 4;  // stereo: all the left channel, then all the right
    // An invalid loop is dropped rather than written: both loop fields below become 0 when this
    // bit is clear.
    if (length > 0 && loopValid(s)) flags |= 16;
    out.magic("IMPS");
    // The name is stored twice, cut to 12 characters here and to 25 in the title field below.
    out.text(s.name, 12 + 1);  // DOS file name and its terminator
    out.u8(clampByte(s.globalVolume, 0, 64));
    out.u8(flags);
    out.u8(clampByte(s.defaultVolume, 0, 64));
    out.text(s.name, 26);
    out.u8(1);  // signed samples
    // The low seven bits hold the pan, and the top bit tells the player to use it.
    out.u8(static_cast<uint8_t>(clampByte(s.defaultPan, 0, 64) | (s.panUsed ? 0x80 : 0)));
    out.u32(static_cast<uint32_t>(length));
    out.u32(flags & 16 ? static_cast<uint32_t>(s.loopStart) : 0);
    out.u32(flags & 16 ? static_cast<uint32_t>(s.loopEnd) : 0);
    out.u32(static_cast<uint32_t>(std::max(s.c5Speed, 0)));
    out.u32(0);  // sustain loop
    out.u32(0);
    out.u32(0);  // sample pointer, patched once the data is placed
    out.u32(0);  // no vibrato
}

}  // namespace

Module::Module() {
    // The members' own initializers leave zeros, which would mean hard left and silent, so each
    // channel gets centre pan and full volume here.
    channelPan.fill(32);
    channelVolume.fill(64);
}

// Returns the first problem found. The order of checks matters: the counts are checked before the
// values that index into them.
std::string moduleProblem(const Module& m) {
    if (m.orders.empty()) return "no orders";
    if (m.orders.size() > maxOrders) return "more than 255 orders";
    if (m.patterns.empty()) return "no patterns";
    if (m.patterns.size() > maxPatterns) return "more than 200 patterns";
    if (m.samples.size() > maxSamples) return "more than 99 samples";
    for (uint8_t order : m.orders) {
        // The two markers are tested before the range check. They cannot clash with pattern
        // numbers, since at most 200 patterns pass the earlier check.
        if (order != OrderSkip && order != OrderEnd && order >= m.patterns.size()) {
            return "order refers to missing pattern " + std::to_string(order);
        }
    }
    for (size_t i = 0; i < m.patterns.size(); ++i) {
        const Pattern& p = m.patterns[i];
        const std::string which = "pattern " + std::to_string(i);
        if (p.rows < 32 || p.rows > 200) return which + " has " + std::to_string(p.rows) + " rows (32 to 200)";
        if (p.channels < 1 || p.channels > maxChannels) return which + " has " + std::to_string(p.channels) + " channels (1 to 64)";
        if (p.cells.size() != static_cast<size_t>(p.rows * p.channels)) return which + " has the wrong number of cells";
        for (const Cell& c : p.cells) {
            if (c.note > 120 && c.note != NoteCut && c.note != NoteOff) return which + " has an invalid note";
            // Instruments are 1-based with 0 for none, so a value equal to the sample count is the
            // last valid one.
            if (c.instrument > m.samples.size()) return which + " refers to a missing sample";
            if (c.volume > 64 && c.volume != VolumeNone) return which + " has a volume above 64";
            if (c.command > 26) return which + " has an invalid effect";
        }
    }
    for (size_t i = 0; i < m.samples.size(); ++i) {
        const Sample& s = m.samples[i];
        // A negative loopStart means no loop, and loopEnd is then ignored.
        if (s.loopStart >= 0 && !loopValid(s)) return "sample " + std::to_string(i + 1) + " has loop points outside its data";
        if (s.c5Speed <= 0) return "sample " + std::to_string(i + 1) + " has no playback rate";
        if (!s.pcm16Right.empty() && (!s.sixteenBit || s.pcm16Right.size() != s.pcm16.size()))
            return "sample " + std::to_string(i + 1) + " has a right channel that does not match its left";
    }
    if (m.initialSpeed < 1 || m.initialSpeed > 255) return "speed outside 1 to 255";
    if (m.initialTempo < 32 || m.initialTempo > 255) return "tempo outside 32 to 255";
    return {};
}

std::vector<uint8_t> writeModule(const Module& m) {
    // The counts are capped to the format's limits here as well, because this function can be
    // called without moduleProblem. The header counts, pointer tables and loops below must all use
    // these capped values to agree.
    const size_t orderCount = std::min(m.orders.size(), maxOrders);
    const size_t patternCount = std::min(m.patterns.size(), maxPatterns);
    const size_t sampleCount = std::min(m.samples.size(), maxSamples);
    const int channels = moduleChannels(m);

    std::vector<uint8_t> orders(m.orders.begin(), m.orders.begin() + static_cast<std::ptrdiff_t>(orderCount));
    // An order list that already ends in OrderEnd is not given a second marker.
    if (orders.empty() || orders.back() != OrderEnd) orders.push_back(OrderEnd);  // then the song restarts

    ByteWriter out;
    out.magic("IMPM");
    out.text(m.name, 26);
    out.u8(4);  // row highlights
    out.u8(16);
    out.u16(static_cast<uint16_t>(orders.size()));
    out.u16(0);  // no instruments: sample mode
    out.u16(static_cast<uint16_t>(sampleCount));
    out.u16(static_cast<uint16_t>(patternCount));
    out.u16(trackerVersion);
    out.u16(trackerVersion);
    out.u16(flagStereo | flagLinearSlides);
    out.u16(0);  // no message, no MIDI config
    out.u8(clampByte(m.globalVolume, 0, 128));
    out.u8(clampByte(m.mixVolume, 0, 128));
    out.u8(clampByte(m.initialSpeed, 1, 255));
    out.u8(clampByte(m.initialTempo, 32, 255));
    out.u8(128);  // full stereo separation
    out.u8(0);    // pitch wheel depth
    out.u16(0);   // message length
    out.u32(0);   // message offset
    out.u32(0);   // reserved
    // All 64 slots are written whatever the channel count, since the header has a fixed size.
    // Unused ones get 32 | 128 = 160, centred and disabled.
    for (int ch = 0; ch < maxChannels; ++ch) {
        const uint8_t pan = std::min<uint8_t>(m.channelPan[static_cast<size_t>(ch)], 64);
        out.u8(ch < channels ? pan : static_cast<uint8_t>(32 | channelDisabled));
    }
    for (int ch = 0; ch < maxChannels; ++ch) out.u8(std::min<uint8_t>(m.channelVolume[static_cast<size_t>(ch)], 64));
    // The fixed header above takes 192 bytes, so the order list starts at offset 0xC0.
    for (uint8_t o : orders) out.u8(o);

    // Both table positions are taken before their zeros are appended. With 3 orders including the
    // marker and 2 samples, the sample table starts at 195 and the pattern table at 203.
    const size_t samplePointers = out.bytes.size();
    for (size_t i = 0; i < sampleCount; ++i) out.u32(0);
    const size_t patternPointers = out.bytes.size();
    for (size_t i = 0; i < patternCount; ++i) out.u32(0);

    std::vector<size_t> sampleHeaders;
    for (size_t i = 0; i < sampleCount; ++i) {
        sampleHeaders.push_back(out.bytes.size());
        out.putU32(samplePointers + 4 * i, static_cast<uint32_t>(out.bytes.size()));
        writeSampleHeader(out, m.samples[i]);
    }

    for (size_t i = 0; i < patternCount; ++i) {
        const Pattern& p = m.patterns[i];
        const std::vector<uint8_t> packed = packPattern(p);
        out.putU32(patternPointers + 4 * i, static_cast<uint32_t>(out.bytes.size()));
        // The stored length covers only the packed rows, not this 8-byte pattern header, while the
        // pointer refers to the header's start.
        out.u16(static_cast<uint16_t>(packed.size()));
        out.u16(static_cast<uint16_t>(std::clamp(p.rows, 0, 0xFFFF)));
        out.u32(0);
        out.bytes.insert(out.bytes.end(), packed.begin(), packed.end());
    }

    for (size_t i = 0; i < sampleCount; ++i) {
        const Sample& s = m.samples[i];
        // An empty sample keeps its zero pointer, matching the clear "has data" flag in its
        // header.
        if (sampleLength(s) == 0) continue;
        // 0x48 is the pointer's place within the sample header: 48 bytes of tag, names and flags,
        // then six 32-bit fields, 48 + 24 = 72.
        out.putU32(sampleHeaders[i] + 0x48, static_cast<uint32_t>(out.bytes.size()));
        if (s.sixteenBit) {
            for (int16_t v : s.pcm16) out.u16(static_cast<uint16_t>(v));
            for (int16_t v : s.pcm16Right) out.u16(static_cast<uint16_t>(v));
        } else {
            for (int8_t v : s.pcm8) out.u8(static_cast<uint8_t>(v));
        }
    }
    return out.bytes;
}

bool saveModule(const Module& module, const std::string& path) {
    // Checked before the file is opened, so a rejected module leaves an existing file at that path
    // untouched.
    const std::string problem = moduleProblem(module);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: not written: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = writeModule(module);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "%s: cannot write the module\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace it
