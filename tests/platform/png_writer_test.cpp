// The PNG writer, read back with DevIL as the demo reads pictures: RGB and
// RGBA pixels come back exactly, odd sizes included, and sizes that do not
// fit the pixels are refused.
#include <gtest/gtest.h>

#include <IL/il.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // top row first, in the channels asked for
};

Decoded decode(const std::string& path, int channels)
{
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    Decoded d;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (ilLoadImage(path.c_str()) && ilConvertImage(channels == 4 ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE)) {
        d.width = ilGetInteger(IL_IMAGE_WIDTH);
        d.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        d.pixels.assign(data, data + static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * channels);
    }
    ilDeleteImages(1, &image);
    return d;
}

// Every byte different from its neighbours, with the alpha varying too, so
// a wrong filter, stride or channel order shows.
std::vector<uint8_t> pattern(int width, int height, int channels)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * channels);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
    return pixels;
}

TEST(PngWriter, PixelsComeBackExactly)
{
    struct Case {
        int width, height, channels;
    };
    const Case cases[] = {{1, 1, 3}, {1, 1, 4}, {7, 3, 3}, {7, 3, 4}, {64, 48, 3}, {33, 65, 4}};
    const std::string path = testing::TempDir() + "png_writer_test.png";
    for (const Case& c : cases) {
        for (PngCompression compression : {PngCompression::Fast, PngCompression::Small}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.channels << ", "
                                            << (compression == PngCompression::Fast ? "fast" : "small"));
            const std::vector<uint8_t> pixels = pattern(c.width, c.height, c.channels);
            std::string error;
            ASSERT_TRUE(writePng(path, c.width, c.height, c.channels, pixels, error, compression)) << error;
            const Decoded d = decode(path, c.channels);
            EXPECT_EQ(d.width, c.width);
            EXPECT_EQ(d.height, c.height);
            EXPECT_EQ(d.pixels, pixels);
        }
    }
    std::filesystem::remove(path);
}

TEST(PngWriter, RefusesSizesThatDoNotFitThePixels)
{
    const std::vector<uint8_t> twelve(12, 0);
    EXPECT_FALSE(encodePng(2, 2, 3, twelve).empty());
    for (const auto& [width, height, channels] : {std::array{0, 2, 3}, std::array{2, -1, 3}, std::array{2, 2, 4},
                                                  std::array{3, 2, 3}, std::array{2, 2, 1}, std::array{1, 2, 3}})
        EXPECT_TRUE(encodePng(width, height, channels, twelve).empty()) << width << " x " << height << " x " << channels;
    std::string error;
    EXPECT_FALSE(writePng(testing::TempDir() + "no/such/folder/x.png", 2, 2, 3, twelve, error));
    EXPECT_NE(error.find("no/such/folder/x.png"), std::string::npos) << error;
}

}  // namespace
