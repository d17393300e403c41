// The one SDL window with its legacy OpenGL context, shared by both
// backends: which video driver it opens on (a real display or SDL's
// offscreen one) is the backend's choice, made before it opens.
#pragma once

// How the window meets the display, beyond createAppWindow's flags.
struct WindowLayout {
    bool coverDesktop = false;  // full screen at the desktop's own size, no mode change
    bool resizable = false;
    int display = 0;            // SDL's display index, from 0
};

// Opens the window for createAppWindow (platform.h), which documents it;
// false, with one line or the error box, also for a display that is not
// there and for a display mode (AppFlagFullScreen) the display refuses.
bool openGLWindow(const char* name, int width, int height, int bits, unsigned flags, const WindowLayout& layout = {});
bool windowHasGLContext();
// The window's size in pixels, as GL draws into it (0 x 0 without one).
void windowDrawableSize(int& width, int& height);

// Takes at most one queued event: Escape, closing the window and a quit
// event clear appRunning (the stop signals are the backends' own, see
// stop_signals.h). Returns the SDL key code of any other key pressed (not
// repeats of a held one), 0 for every other event; `alt`, when given, says
// whether Alt was held with it.
int pumpWindowEvent(bool* alt = nullptr);

// Between covering the window's display as full screen does (borderless, at
// the desktop's size, no mode change) and a resizable window of its size
// before, 800 by 600 for one that opened full screen. False, the window as
// it was, where SDL refuses.
bool toggleWindowFullScreen();
bool windowCoversDesktop();
// The desktop's size on the window's display (0 x 0 without a window).
void windowDesktopSize(int& width, int& height);

// Presents the back buffer and keeps the cursor hidden.
void presentWindow();

// Vertical sync for the swaps from now on; false where the context cannot
// have what is asked. The window opens without it.
bool setWindowVsync(bool on);
// The refresh rate of the window's display, 0 when it is not known.
int windowRefreshRate();

void setWindowTitle(const char* text);
void closeGLWindow();

// The title of the demo's error boxes, the window's own and showErrorBox's.
constexpr const char* ErrorBoxTitle = "Tolvaric Error Message";

// A message box in front of the window, or a line "title: text" on stderr
// where none can be shown (no display, or SDL's offscreen or dummy driver).
// 1 when the box was shown.
int showWindowBox(const char* title, const char* text);
