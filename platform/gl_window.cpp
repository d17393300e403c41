// The window and its OpenGL context over SDL2: a window of the asked size
// (resizable, or with a real display mode change) or one covering the
// desktop, on the display asked for, a legacy GL context, the event pump,
// the buffer swap and the window's own message box. Depends on SDL2,
// OpenGL/GLU (the default view), the window icon and the window size.
#include "platform/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/app_window.h"
#include "platform/library_pinning.h"
#include "platform/window_icon.h"

char appName[512] = "";
int appBits = 0;
bool appRunning = false;

namespace {

SDL_Window* appWindow = nullptr;
SDL_GLContext appGLContext = nullptr;
bool appVideoStarted = false;
// What full screen toggles back to.
struct {
    int width = 800, height = 600;
} windowedSize;

// Optional, next to the program (the working folder by then).
constexpr const char* IconFile = "app.ico";

bool isSet(const char* variable)
{
    const char* value = SDL_getenv(variable);
    return value && *value;
}

// Whether a message box can be put in front of anyone at all.
bool canShowBox()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) driver = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

void endRun()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// Switches the display to width x height, keeping its colour depth and
// refresh rate; the window then covers it. False, after the error box,
// where the display refuses.
bool enterFullScreen(int width, int height)
{
    const int display = SDL_GetWindowDisplayIndex(appWindow);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        showWindowBox(ErrorBoxTitle, "Could Not Enum Display Settings");
        return false;
    }
    SDL_DisplayMode wanted = mode;
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest{};
    const bool offered = SDL_GetClosestDisplayMode(display, &wanted, &closest) != nullptr && closest.w == width &&
                         closest.h == height;
    if (!offered || SDL_SetWindowDisplayMode(appWindow, &closest) != 0 ||
        SDL_SetWindowFullscreen(appWindow, SDL_WINDOW_FULLSCREEN) != 0) {
        showWindowBox(ErrorBoxTitle, "Display Mode Not Compatible");
        return false;
    }
    return true;
}

void requestPixelFormat(int depthBits, int alphaBits)
{
    SDL_GL_ResetAttributes();
#ifdef __EMSCRIPTEN__
    // In a page the legacy GL is emscripten's emulation over WebGL 2.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
#endif
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Opens the window with the closest pixel format on offer: the asked depth
// buffer first, then 24 and 16 bits, alpha dropped last. The pixel format
// is fixed when the window is created, so each try is a new window.
// Where the window goes and how large it is.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
};

bool openGLWindow(const Placement& at, int bits, Uint32 style)
{
    int depths[3] = {bits > 0 ? bits : 0, 0, 0};
    int count = 1;
    for (int fallback : {24, 16})
        if (fallback < depths[count - 1]) depths[count++] = fallback;
    bool windowMade = false;
    for (int alpha : {8, 0}) {
        for (int i = 0; i < count; ++i) {
            requestPixelFormat(depths[i], alpha);
            SDL_Window* window =
                SDL_CreateWindow(appName, at.x, at.y, at.width, at.height, style | SDL_WINDOW_OPENGL);
            if (!window) continue;
            windowMade = true;
            SDL_GLContext context = SDL_GL_CreateContext(window);
            if (!context) {
                SDL_DestroyWindow(window);
                continue;
            }
            appWindow = window;
            appGLContext = context;
            pinLoadedLibraries();
            return true;
        }
    }
    // No GL at all: a plain window, and the run ends at the first pump.
    showWindowBox("Error", windowMade ? "SetPixelFormat failed" : "ChoosePixelFormat failed");
    endRun();
    appWindow = SDL_CreateWindow(appName, at.x, at.y, at.width, at.height, style);
    return appWindow != nullptr;
}

}  // namespace

bool openGLWindow(const char* name, int width, int height, int bits, unsigned flags, const WindowLayout& layout)
{
    if (!name) {
        showWindowBox(ErrorBoxTitle, "App Name cannot be NULL");
        return false;
    }
    if (appWindow) closeGLWindow();
    std::snprintf(appName, sizeof appName, "%s", name);
    appWidth = width;
    appHeight = height;
    appPictureWidth = 0;  // a backend that draws it larger says so once it is open
    appBits = bits;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "window: unusable size %d x %d\n", width, height);
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "window: no video (%s)\n", SDL_GetError());
        return false;
    }
    appVideoStarted = true;
    const int displays = SDL_GetNumVideoDisplays();
    if (layout.display < 0 || layout.display >= displays) {
        std::fprintf(stderr, "window: there is no display %d (displays: %d, counted from 0)\n", layout.display,
                     displays);
        closeGLWindow();
        return false;
    }
    const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(layout.display));
    Placement at{centred, centred, width, height};
    // The window is made at its windowed size; full screen follows as a mode
    // change, so the window exists when the display refuses the mode.
    Uint32 style = (flags & AppFlagFullScreen) ? SDL_WINDOW_BORDERLESS : 0;
    SDL_Rect desktop{};
    if (layout.coverDesktop && SDL_GetDisplayBounds(layout.display, &desktop) == 0) {
        // Made at the desktop's size and place, so that it covers the
        // display even where no window manager acts on the full-screen flag.
        at = {desktop.x, desktop.y, desktop.w, desktop.h};
        style |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    if (layout.resizable) style |= SDL_WINDOW_RESIZABLE;
    if (flags & AppFlagOpenGL) {
        if (!openGLWindow(at, bits, style)) {
            std::fprintf(stderr, "window: cannot be created (%s)\n", SDL_GetError());
            closeGLWindow();
            return false;
        }
    } else {
        appWindow = SDL_CreateWindow(appName, at.x, at.y, at.width, at.height, style);
        if (!appWindow) {
            std::fprintf(stderr, "window: cannot be created (%s)\n", SDL_GetError());
            closeGLWindow();
            return false;
        }
    }
    setWindowIconFromFile(appWindow, IconFile);
    if ((flags & AppFlagFullScreen) && !enterFullScreen(width, height)) {
        closeGLWindow();
        return false;
    }
    if (appGLContext) {
        SDL_GL_SetSwapInterval(0);
        resizeGLView(width, height);
    }
    SDL_ShowCursor(SDL_DISABLE);
    appRunning = true;
    return true;
}

void resizeGLView(int width, int height)
{
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 1.0, 150.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool windowHasGLContext() { return appGLContext != nullptr; }

void windowDrawableSize(int& width, int& height)
{
    width = height = 0;
    if (appWindow) SDL_GL_GetDrawableSize(appWindow, &width, &height);
}

bool desktopOfWindow(SDL_Rect& desktop)
{
    return appWindow && SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(appWindow), 0), &desktop) == 0;
}

void windowDesktopSize(int& width, int& height)
{
    SDL_Rect desktop{};
    const bool known = desktopOfWindow(desktop);
    width = known ? desktop.w : 0;
    height = known ? desktop.h : 0;
}

bool windowCoversDesktop()
{
    return appWindow && (SDL_GetWindowFlags(appWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

bool toggleWindowFullScreen()
{
    if (!appWindow) return false;
    if (windowCoversDesktop()) {
        if (SDL_SetWindowFullscreen(appWindow, 0) != 0) return false;
        SDL_SetWindowBordered(appWindow, SDL_TRUE);
        SDL_SetWindowResizable(appWindow, SDL_TRUE);
        SDL_SetWindowSize(appWindow, windowedSize.width, windowedSize.height);
        const int display = std::max(SDL_GetWindowDisplayIndex(appWindow), 0);
        const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        SDL_SetWindowPosition(appWindow, centred, centred);
        return true;
    }
    SDL_Rect desktop{};
    if (!desktopOfWindow(desktop)) return false;
    SDL_GetWindowSize(appWindow, &windowedSize.width, &windowedSize.height);
    // Placed and sized by hand as when it opens full screen, for window
    // managers that ignore the flag.
    SDL_SetWindowBordered(appWindow, SDL_FALSE);
    SDL_SetWindowPosition(appWindow, desktop.x, desktop.y);
    SDL_SetWindowSize(appWindow, desktop.w, desktop.h);
    return SDL_SetWindowFullscreen(appWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

int pumpWindowEvent(bool* alt)
{
    if (!appVideoStarted) return 0;
    // Not SDL_PollEvent: it ends a "poll cycle" at a marker of its own and
    // then reports an empty queue once although events wait behind it.
    SDL_PumpEvents();
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return 0;
    switch (event.type) {
    case SDL_QUIT:
        appRunning = false;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) appRunning = false;
        break;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) {
            appRunning = false;
        } else if (!event.key.repeat) {
            if (alt) *alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            return event.key.keysym.sym;
        }
        break;
    case SDL_TEXTINPUT:
        if (event.text.text[0] == 27) appRunning = false;
        break;
    default:
        break;
    }
    return 0;
}

void presentWindow()
{
    if (!appWindow) return;
    if (appGLContext) SDL_GL_SwapWindow(appWindow);
    SDL_ShowCursor(SDL_DISABLE);
}

bool setWindowVsync(bool on)
{
    return appGLContext && SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}

int windowRefreshRate()
{
    SDL_DisplayMode mode{};
    if (!appWindow || SDL_GetWindowDisplayMode(appWindow, &mode) != 0) return 0;
    return mode.refresh_rate;
}

void setWindowTitle(const char* text)
{
    if (appWindow && text) SDL_SetWindowTitle(appWindow, text);
}

int showWindowBox(const char* title, const char* text)
{
    if (canShowBox() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, appWindow) == 0) return 1;
    std::fprintf(stderr, "%s: %s\n", title, text);
    return 0;
}

void closeGLWindow()
{
    if (appGLContext) {
        SDL_GL_MakeCurrent(appWindow, nullptr);
        SDL_GL_DeleteContext(appGLContext);
        appGLContext = nullptr;
    }
    if (appWindow) {
        // Leaving full screen puts the desktop's display mode back.
        SDL_SetWindowFullscreen(appWindow, 0);
        SDL_DestroyWindow(appWindow);
        appWindow = nullptr;
    }
    if (appVideoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        appVideoStarted = false;
    }
    appRunning = false;
}
