// The picture the scenes draw, kept apart from the window it is shown in:
// an offscreen framebuffer of the demo's own size (colour and depth) that
// stays bound while they draw, so that what they read back with
// glCopyTexImage2D or glReadPixels is their own picture whatever the
// window's size. At each swap it is scaled into the window with linear
// filtering, its aspect kept and black bars around it. The real-time
// backend owns it; offline the scenes draw into the window as it is.
#pragma once

#include <string>

// Where a width x height picture goes in a window of windowWidth x
// windowHeight: as large as fits with its aspect kept, centred, in pixels
// from the bottom left as GL counts them.
struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureArea&) const = default;
};
PictureArea fitPicture(int width, int height, int windowWidth, int windowHeight);

// Makes the surface in the current GL context and binds it for drawing and
// reading, its viewport left to the caller. False with the reason where the
// driver has no framebuffer objects with blits (neither OpenGL 3.0, nor
// GL_ARB_framebuffer_object, nor GL_EXT_framebuffer_object with
// GL_EXT_framebuffer_blit) or cannot make this one.
bool createScreenSurface(int width, int height, std::string& error);

// Draws the finished picture into the window's back buffer, scaled to fit
// windowWidth x windowHeight with black bars, and binds the surface again
// for the next frame; the GL state the scenes see is as it was. Call it
// just before the buffer swap.
void presentScreenSurface(int windowWidth, int windowHeight);

// Whether a surface stands between the scenes and the window.
bool screenSurfaceActive();

// Deletes the surface while its context is still current; the window's own
// framebuffer is bound again.
void destroyScreenSurface();
