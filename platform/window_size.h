// The size the demo lays its 2D layers out in, and the size in pixels it
// draws the picture at: read by the effects, the loading screen, the
// render-to-texture helpers and the backends. The window sets the layers'
// size when it opens; until then, and in unit tests that open no window,
// it is the demo's 800 by 600. The picture has that many pixels too unless
// a backend draws it at another size (--size), with the layers scaled
// (render/picture_size.h). Plain data, no SDL, so the toolkit can link it
// alone.
#pragma once

extern int appWidth;
extern int appHeight;
// The picture's width in pixels where it is not appWidth; 0: appWidth.
// Its height follows in the layers' proportions.
extern int appPictureWidth;

inline int appPixelWidth() { return appPictureWidth > 0 ? appPictureWidth : appWidth; }
inline int appPixelHeight()
{
    if (appPictureWidth <= 0 || appWidth <= 0) return appHeight;
    return static_cast<int>((static_cast<long long>(appHeight) * appPictureWidth + appWidth / 2) / appWidth);
}

// The picture sizes a run may ask for: the layers' 4:3 with even sides
// (for a video's half-size colour planes), 400x300 to 4096x3072.
constexpr int MinPictureWidth = 400, MaxPictureWidth = 4096;
bool pictureSizeAllowed(int width, int height);
// The largest allowed picture that fits in width x height: the display's
// or the video's 4:3 area; the smallest allowed where none fits.
void fitPictureSize(int width, int height, int& pictureWidth, int& pictureHeight);
