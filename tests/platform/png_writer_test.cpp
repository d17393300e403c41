// The PNG writer, read back with DevIL as the demo reads pictures: RGB and
// RGBA pixels come back exactly, odd sizes included, and sizes that do not
// fit the pixels are refused.
#include <gtest/gtest.h>

#include <IL/il.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace {

// Makes small pictures from a computed byte pattern and checks the PNG code against them in two
// ways. In one, files are written to disk, decoded with DevIL and compared pixel by pixel. In the
// other, the encoder's output is compared byte for byte with a file assembled directly from zlib
// calls, after the same picture has been laid out in memory in several pixel orders and row
// directions. The encoder works in two steps, a filter and then a pack, and a pack without a
// successful filter before it yields nothing. Sizes that disagree with the pixel data must give an
// empty result.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // top row first, in the channels asked for
};

Decoded decode(const std::string& path, int channels)
{
    ilInit();
    // The origin mode set on the next line takes effect only with this enabled; together they make
    // DevIL hand over the top row first, however it stores the picture.
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    Decoded d;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    // If loading or converting fails, the result stays 0 x 0 without pixels, so the caller's
    // comparisons fail. The conversion fixes the bytes per pixel, which the copy below relies on
    // for its length.
    if (ilLoadImage(path.c_str()) && ilConvertImage(channels == 4 ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE)) {
        d.width = ilGetInteger(IL_IMAGE_WIDTH);
        d.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        // The data belongs to DevIL's bound image, so it has to be copied before the image is
        // deleted.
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
    // Neighbouring bytes differ by 37, or by 38 where i / 7 steps up, modulo 256: i = 6 gives 222,
    // i = 7 gives 260, kept as 4.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
    return pixels;
}

TEST(PngWriter, PixelsComeBackExactly)
{
    struct Case {
        int width, height, channels;
    };
    // A 7 pixel RGB row is 21 bytes, not a multiple of four, so row padding added or assumed
    // anywhere would shift the pixels.
    const Case cases[] = {{1, 1, 3}, {1, 1, 4}, {7, 3, 3}, {7, 3, 4}, {64, 48, 3}, {33, 65, 4}};
    const std::string path = testing::TempDir() + "png_writer_test.png";
    for (const Case& c : cases) {
        for (PngCompression compression : {PngCompression::Fast, PngCompression::Small}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.channels << ", "
                                            << (compression == PngCompression::Fast ? "fast" : "small"));
            const std::vector<uint8_t> pixels = pattern(c.width, c.height, c.channels);
            std::string error;
            // Every round writes to the same path, so a failed write has to end the test: decoding
            // could otherwise read the file of the round before.
            ASSERT_TRUE(writePng(path, c.width, c.height, c.channels, pixels, error, compression)) << error;
            const Decoded d = decode(path, c.channels);
            EXPECT_EQ(d.width, c.width);
            EXPECT_EQ(d.height, c.height);
            EXPECT_EQ(d.pixels, pixels);
        }
    }
    std::filesystem::remove(path);
}

// The file as the format has it, the plain way: every row "up" filtered,
// one compress2 of them all, the chunks appended with their CRCs.
std::vector<uint8_t> plainPng(int width, int height, int channels, const std::vector<uint8_t>& pixels, int level)
{
    const size_t stride = static_cast<size_t>(width) * channels;
    std::vector<uint8_t> rows;
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        // Each row starts with its filter type, so it takes stride + 1 bytes: 7 x 3 RGB gives 3 *
        // 22 = 66.
        rows.push_back(2);
        // The difference wraps modulo 256: 4 below 222 is stored as 38. The top row has nothing
        // above it and keeps its values.
        for (size_t i = 0; i < stride; ++i)
            rows.push_back(static_cast<uint8_t>(pixels[y * stride + i] - (y ? pixels[(y - 1) * stride + i] : 0)));
    }
    // compress2 takes the buffer's capacity in packedSize and leaves the real length there, hence
    // the resize afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), level), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Most significant byte first: 64 becomes 0, 0, 0, 64.
    auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<uint8_t>(x >> shift));
    };
    // The length counts the data alone, while the CRC covers the four type letters as well; IEND
    // therefore has length 0 but still a CRC over its name.
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        u32(out, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        u32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    std::vector<uint8_t> header;
    u32(header, static_cast<uint32_t>(width));
    u32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, static_cast<uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

// The picture stored as the encoder is to read it: RGB or RGBA as given,
// or BGRA with a fourth byte of its own; either way up.
std::vector<uint8_t> stored(const std::vector<uint8_t>& pixels, int width, int height, int channels, PngPixels layout,
                            bool bottomUp)
{
    // The two pixel sizes differ only for BGRA made from three channels. For the other layouts
    // `channels` must match the layout, since the plain copy below moves inPixel bytes.
    const size_t inPixel = static_cast<size_t>(channels), outPixel = layout == PngPixels::Rgb ? 3 : 4;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * outPixel);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        // With a height of 3, bottom up, picture row 0 goes to stored row 2.
        const size_t to = bottomUp ? height - 1 - y : y;
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            const uint8_t* in = &pixels[(y * width + x) * inPixel];
            uint8_t* o = &out[(to * width + x) * outPixel];
            if (layout == PngPixels::Bgra) {
                o[0] = in[2];
                o[1] = in[1];
                o[2] = in[0];
                // It varies from pixel to pixel, so an encoder that let it through would not match
                // the expected file.
                o[3] = static_cast<uint8_t>(x * 3 + y);  // never in the file
            } else {
                std::copy_n(in, inPixel, o);
            }
        }
    }
    return out;
}

// One encoder kept from picture to picture, as each capture thread keeps
// its own, through other sizes and layouts and pictures stored bottom row
// first: every file as the plain way makes it.
TEST(PngWriter, AnEncoderKeptFromPictureToPictureWritesEachAsThePlainWay)
{
    struct Case {
        int width, height;
        PngPixels layout;
        bool bottomUp;
    };
    // Sizes shrink and grow again between pictures, so anything left over from a larger one would
    // show in the next.
    const Case cases[] = {{64, 48, PngPixels::Rgb, false},   {7, 3, PngPixels::Rgba, true},
                          {64, 48, PngPixels::Bgra, true},   {33, 65, PngPixels::Rgba, false},
                          {13, 5, PngPixels::Bgra, false},   {1, 1, PngPixels::Rgb, true}};
    for (PngCompression compression : {PngCompression::Fast, PngCompression::Small}) {
        PngEncoder encoder(compression);
        // The packed bytes depend on the zlib level, so the plain file must use the one the
        // encoder is expected to use.
        const int level = compression == PngCompression::Fast ? Z_BEST_SPEED : Z_BEST_COMPRESSION;
        for (const Case& c : cases) {
            const int channels = c.layout == PngPixels::Rgba ? 4 : 3;
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", layout "
                                            << static_cast<int>(c.layout) << (c.bottomUp ? ", bottom up" : "")
                                            << ", level " << level);
            const std::vector<uint8_t> pixels = pattern(c.width, c.height, channels);
            const std::vector<uint8_t> rows = stored(pixels, c.width, c.height, channels, c.layout, c.bottomUp);
            // Signed, because it is negated for bottom-up pictures. For 7 x 3 RGBA it is 84 / 3 =
            // 28: `top` then points at byte 56, and steps of -28 lead to 28 and 0.
            const ptrdiff_t stride = static_cast<ptrdiff_t>(rows.size()) / c.height;
            const uint8_t* top = c.bottomUp ? &rows[static_cast<size_t>((c.height - 1) * stride)] : rows.data();
            ASSERT_TRUE(encoder.filter(c.width, c.height, c.layout, top, c.bottomUp ? -stride : stride));
            // Built from the pattern itself, not from the stored rows, so layout and row direction
            // must leave no trace in the file.
            const std::vector<uint8_t> expected = plainPng(c.width, c.height, channels, pixels, level);
            EXPECT_EQ(encoder.pack(), expected);
            EXPECT_EQ(encodePng(c.width, c.height, channels, pixels, compression), expected);
        }
        // The last picture's filter was already used up by its pack in the loop.
        EXPECT_TRUE(encoder.pack().empty()) << "each pack needs its own filter";
        const std::vector<uint8_t> pixel = pattern(1, 1, 3);
        EXPECT_FALSE(encoder.filter(0, 4, PngPixels::Rgb, pixel.data(), 3));
        EXPECT_TRUE(encoder.pack().empty()) << "a refused filter leaves nothing to pack";
    }
}

TEST(PngWriter, RefusesSizesThatDoNotFitThePixels)
{
    const std::vector<uint8_t> twelve(12, 0);
    // 2 * 2 * 3 is exactly 12, which shows that the refusals below come from the sizes and not
    // from the data.
    EXPECT_FALSE(encodePng(2, 2, 3, twelve).empty());
    // Zero and negative sizes, then products that need more than the 12 bytes (16 and 18) and
    // fewer (4 and 6): surplus pixels are refused too.
    for (const auto& [width, height, channels] : {std::array{0, 2, 3}, std::array{2, -1, 3}, std::array{2, 2, 4},
                                                  std::array{3, 2, 3}, std::array{2, 2, 1}, std::array{1, 2, 3}})
        EXPECT_TRUE(encodePng(width, height, channels, twelve).empty()) << width << " x " << height << " x " << channels;
    std::string error;
    // The size fits here, so the failure comes from the folder, and the message has to name the
    // path.
    EXPECT_FALSE(writePng(testing::TempDir() + "no/such/folder/x.png", 2, 2, 3, twelve, error));
    EXPECT_NE(error.find("no/such/folder/x.png"), std::string::npos) << error;
}

}  // namespace
