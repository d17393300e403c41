// Color::read: four little-endian floats from a pack stream, and a short
// stream that leaves the colour alone. Reads plain files (no archive open).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/pack_file.h"
#include "render/color.h"

namespace {

class ColorReadTest : public ::testing::Test {
protected:
    // Its own name: the two cases run side by side under ctest -j.
    std::string path = ::testing::TempDir() + "render_color_test_" + std::to_string(::getpid()) + ".bin";

    PackStream* openWith(const std::vector<unsigned char>& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return nullptr;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return packOpen(path.c_str());
    }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(ColorReadTest, ReadsFourLittleEndianFloats)
{
    // 1.0, 0.5, -2.0, 0.25, then a byte that must stay unread.
    PackStream* stream = openWith({0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0xc0,
                                   0x00, 0x00, 0x80, 0x3e, 0x7b});
    ASSERT_NE(stream, nullptr);
    Color c;
    EXPECT_TRUE(c.read(stream));
    EXPECT_EQ(c, Color(1.0f, 0.5f, -2.0f, 0.25f));
    EXPECT_EQ(packTell(stream), 16);
    packClose(stream);
}

TEST_F(ColorReadTest, ShortStreamLeavesTheColour)
{
    PackStream* stream = openWith({0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x3f, 0x00});
    ASSERT_NE(stream, nullptr);
    Color c(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FALSE(c.read(stream));
    EXPECT_EQ(c, Color(0.1f, 0.2f, 0.3f, 0.4f));
    packClose(stream);
    EXPECT_FALSE(c.read(nullptr));
}

}  // namespace
