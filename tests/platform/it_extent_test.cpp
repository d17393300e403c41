// The extent of Impulse Tracker files: whole generated modules reach exactly
// their last byte, every cut one reaches past it, compressed samples are
// followed block by block, and other files are not taken for modules.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/it_extent.h"
#include "tests/support/test_song.h"

namespace {

std::optional<uint64_t> extentOf(const std::vector<uint8_t>& bytes) { return itFileExtent(bytes.data(), bytes.size()); }

TEST(ItExtent, WholeModulesEndAtTheirLastByteAndCutOnesReachPastIt)
{
    it::Module eightBit = makeTestModule(TestSong{});
    eightBit.samples[0].sixteenBit = false;
    eightBit.samples[0].pcm8.assign(3000, 40);
    it::Module emptyPattern = makeTestModule(TestSong{2, 32, 125, 6});
    emptyPattern.patterns[1] = it::Pattern(32, 1);  // nothing in it
    for (const it::Module& m : {makeTestModule(TestSong{}), eightBit, emptyPattern}) {
        const std::vector<uint8_t> bytes = it::writeModule(m);
        ASSERT_EQ(extentOf(bytes), bytes.size());
        // Cut anywhere: in the header, its tables, the sample or a pattern.
        for (size_t keep = 4; keep < bytes.size(); keep += 1 + keep / 16) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
            const std::optional<uint64_t> extent = extentOf(cut);
            ASSERT_TRUE(extent) << keep;
            EXPECT_GT(*extent, keep) << "cut to " << keep << " of " << bytes.size();
        }
    }
}

// A module with one compressed 8-bit sample of two blocks (0x8000 frames
// and 10 more), 5 and 3 bytes long.
std::vector<uint8_t> compressedModule()
{
    std::vector<uint8_t> bytes(0xC0, 0);
    bytes[0] = 'I', bytes[1] = 'M', bytes[2] = 'P', bytes[3] = 'M';
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0x20, 1, 2);       // one order
    put(0x24, 1, 2);       // one sample
    put(0x2A, 0x214, 2);   // format 2.14
    bytes.push_back(255);  // the order list: its end
    const uint32_t header = 0xC0 + 1 + 4;
    bytes.resize(header + 0x50, 0);
    put(0xC1, header, 4);
    bytes[header] = 'I', bytes[header + 1] = 'M', bytes[header + 2] = 'P', bytes[header + 3] = 'S';
    bytes[header + 0x12] = 1 | 8;  // data, compressed
    put(header + 0x30, 0x8000 + 10, 4);
    put(header + 0x48, header + 0x50, 4);
    for (uint8_t block : {5, 3}) {
        bytes.insert(bytes.end(), {block, 0});
        bytes.insert(bytes.end(), block, 0x55);
    }
    return bytes;
}

TEST(ItExtent, CompressedSamplesCountBlockByBlock)
{
    const std::vector<uint8_t> bytes = compressedModule();
    EXPECT_EQ(extentOf(bytes), bytes.size());
    for (size_t keep = bytes.size() - 12; keep < bytes.size(); ++keep) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_GT(extentOf(cut).value_or(0), keep) << keep;
    }
    // A third block is wanted for 0x10000 frames and more.
    std::vector<uint8_t> longer = bytes;
    longer[0xC5 + 0x32] = 1;  // 0x10000 + 0x800A frames
    EXPECT_GT(extentOf(longer).value_or(0), bytes.size());
}

TEST(ItExtent, OtherFilesAreNoModules)
{
    const std::vector<std::vector<uint8_t>> others = {{}, {'I', 'M', 'P'}, {'R', 'I', 'F', 'F', 0, 0, 0, 0}};
    for (const std::vector<uint8_t>& other : others) EXPECT_FALSE(extentOf(other)) << other.size();
}

}  // namespace
