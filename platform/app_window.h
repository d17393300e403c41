// What the demo knows of its one window beyond platform.h's calls: the
// flags it is opened with, its name and depth, the run flag and the default
// view. The window (gl_window) sets them; the toolkit and the backends read
// them without the rest of the interface.
#pragma once

#include "platform/window_size.h"

enum AppFlags : unsigned {
    AppFlagOpenGL = 1,      // create the GL context
    AppFlagFullScreen = 2,  // full screen (real time only); see createAppWindow
};

// Set by createAppWindow; appWidth and appHeight are in window_size.h.
extern char appName[512];
extern int appBits;

// False until a window opens; false again once the user asks to quit
// (Escape, closing the window, an interrupt), or when the window could not
// have what was asked (the display mode, a GL pixel format).
extern bool appRunning;

// Viewport and the default 45 degree perspective; a zero height counts as 1.
void resizeGLView(int width, int height);
