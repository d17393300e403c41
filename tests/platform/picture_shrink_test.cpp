// A supersampled picture filtered down: each pixel the rounded mean of its
// box, every channel on its own, rows kept in order; a picture too short
// for its size gives black rather than reading past it (ASan checks).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/offline/picture_shrink.h"

namespace {

TEST(PictureShrink, EachPixelIsTheRoundedMeanOfItsBox)
{
    // 4 x 2 pixels of 4 bytes, halved to 2 x 1.
    const std::vector<uint8_t> large = {
        0, 10, 255, 1,   2, 10, 255, 2,   100, 0, 0, 0,   101, 0, 0, 0,  // row 0
        0, 10, 255, 2,   1, 11, 254, 2,   100, 0, 0, 0,   102, 0, 0, 255,  // row 1
    };
    std::vector<uint8_t> small;
    shrinkPicture(large, 2, 1, 2, small);
    EXPECT_EQ(small, (std::vector<uint8_t>{1, 10, 255, 2, 101, 0, 0, 64}));  // 3/4 and 403/4 and 255/4 rounded
}

TEST(PictureShrink, LargerBoxesAndRowsInOrder)
{
    const int factor = 3, width = 2, height = 2;
    std::vector<uint8_t> large(static_cast<size_t>(width * factor) * height * factor * 4);
    // Every pixel of the large picture holds its row of the small one in its
    // first channel and its column in the second.
    for (int y = 0; y < height * factor; ++y)
        for (int x = 0; x < width * factor; ++x) {
            uint8_t* p = &large[(static_cast<size_t>(y) * width * factor + x) * 4];
            p[0] = static_cast<uint8_t>(40 * (y / factor));
            p[1] = static_cast<uint8_t>(80 * (x / factor));
            p[2] = static_cast<uint8_t>(x % factor == 0 ? 9 : 0);  // one column in three: mean 3
        }
    std::vector<uint8_t> small;
    shrinkPicture(large, width, height, factor, small);
    EXPECT_EQ(small, (std::vector<uint8_t>{0, 0, 3, 0, 0, 80, 3, 0, 40, 0, 3, 0, 40, 80, 3, 0}));
}

TEST(PictureShrink, APictureTooShortForItsSizeGivesBlack)
{
    const std::vector<uint8_t> large(2 * 2 * 4 - 1, 200);
    std::vector<uint8_t> small = {1, 2, 3};
    shrinkPicture(large, 1, 1, 2, small);
    EXPECT_EQ(small, (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace
