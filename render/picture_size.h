// PictureSize: the factor from the 2D layers' units (appWidth x appHeight,
// the demo's 800 by 600) to the picture's pixels, and what the GL takes in
// pixels made from units in this one place: viewports, scissors, capture
// and copy rectangles, line widths and point sizes. At the demo's own size
// every one of them is the units unchanged. Depends on the window size
// (platform/window_size.h) and GL.
#pragma once

// Pixels per unit, across and up alike (the picture keeps the layers'
// proportions): 1 unless the picture is drawn at another size.
double pictureScale();

// A length or position in units as whole pixels, rounded to nearest.
int picturePixels(double units);

// A rectangle in units, lower left origin as GL counts, as the pixels it
// covers: its edges rounded, so that rectangles that meet still meet.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PixelRect picturePixelRect(int x, int y, int width, int height);
// glScissor to a rectangle given in units.
void scissorUnits(int x, int y, int width, int height);

// Lines and points one unit wide, as the scenes' one-pixel lines are at the
// demo's own size: set once the window is open. No GL call at scale 1,
// where the GL's own width is that already.
void applyPictureLineWidths();

// Whether textures may have sides that are no power of two (OpenGL 2.0, or
// GL_ARB_texture_non_power_of_two); asked of the current context.
bool textureSidesFree();
// The smallest power of two at least n, for n from 1; 1 below that.
int powerOfTwoAtLeast(int n);
