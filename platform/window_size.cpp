// The window size globals and the picture sizes allowed, on their own so
// that the toolkit and its unit tests link them without the rest of the
// platform layer.
#include "platform/window_size.h"

#include <algorithm>

int appWidth = 800;
int appHeight = 600;
int appPictureWidth = 0;

namespace {
// An allowed picture is 8 j by 6 j pixels.
constexpr int MinStep = MinPictureWidth / 8, MaxStep = MaxPictureWidth / 8;
}  // namespace

bool pictureSizeAllowed(int width, int height)
{
    return width % 8 == 0 && width / 8 * 6 == height && width >= MinPictureWidth && width <= MaxPictureWidth;
}

void fitPictureSize(int width, int height, int& pictureWidth, int& pictureHeight)
{
    int step = std::min(width / 8, height / 6);
    step = std::clamp(step, MinStep, MaxStep);
    pictureWidth = 8 * step;
    pictureHeight = 6 * step;
}
