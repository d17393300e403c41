// The one SDL window with its legacy OpenGL context, shared by both
// backends: which video driver it opens on (a real display or SDL's
// offscreen one) is the backend's choice, made before it opens.
#pragma once

// Opens the window for createAppWindow (platform.h), which documents it.
bool openGLWindow(const char* name, int width, int height, int bits, unsigned flags);
bool windowHasGLContext();

// Takes at most one queued event: Escape, closing the window and an
// interrupt clear appRunning. Returns the SDL key code of any other key
// pressed (not repeats of a held one), 0 for every other event.
int pumpWindowEvent();

// Presents the back buffer and keeps the cursor hidden.
void presentWindow();

void setWindowTitle(const char* text);
void closeGLWindow();

// Keeps every library loaded so far (the GL driver among them) loaded for
// the life of the process; call it once a GL context exists.
void pinLoadedLibraries();

// A message box in front of the window, or a line "title: text" on stderr
// where none can be shown (no display, or SDL's offscreen or dummy driver).
// 1 when the box was shown.
int showWindowBox(const char* title, const char* text);
