// The application window and its OpenGL context: one window per process,
// a message pump that never blocks, the run flag, the buffer swap and the
// error box. Implemented over SDL2; nothing outside platform/ sees SDL.
#pragma once

enum AppFlags : unsigned {
    AppFlagOpenGL = 1,      // create the GL context
    AppFlagFullScreen = 2,  // change the display mode, borderless window
};

#include "platform/window_size.h"

extern char appName[512];
extern int appBits;
extern bool appRunning;

// Opens the window (and with AppFlagOpenGL a legacy, double-buffered GL
// context with a depth buffer of `bits` or the nearest the driver offers,
// no vertical sync). Sets appRunning on success.
bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags);

// Viewport and the default 45 degree perspective; a zero height counts as 1.
void resizeGLView(int width, int height);

// Handles at most one queued event; never waits. Escape and closing the
// window clear appRunning.
void pumpAppMessages();

// Presents the back buffer and keeps the cursor hidden.
void swapAppBuffers();

// printf-style error box titled "Tolvaric Error Message"; a line on stderr
// where no message box can be shown. Returns 1 when the box was shown.
int showErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sets the window title (the frame-rate text of the driver).
void setAppTitle(const char* text);

// Queues a key press as if typed (tests use it to press Escape).
void injectAppKey(int character);
// Whether events wait in the queue (tests drain it before counting pumps).
bool appMessagesPending();

// Releases the context and the window and restores the display mode.
void destroyAppWindow();
