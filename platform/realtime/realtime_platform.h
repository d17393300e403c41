// The real-time backend: a window on the screen (full screen over the
// desktop, or a resizable window) showing the demo's picture scaled to fit
// with black bars, the wall clock, and the music played to the sound device
// with the position of what is heard. The demo's own way to run.
#pragma once

#include <string>
#include <vector>

struct RealtimeSettings {
    // Frames per sound device buffer (256 to 32768). A larger buffer means
    // more decoded ahead of what is heard; the position is compensated for
    // it, so 46 ms cost nothing in sync, and they keep a busy machine from
    // starving the output and cover the time a slow frame takes to show.
    int deviceBufferFrames = 2048;
    // The display the window opens on, from 0 (SDL's order).
    int display = 0;
    // Frames keep to the display's refresh: by the driver's vertical sync
    // where it offers one, else by sleeping. Off, they come as fast as they
    // are drawn.
    bool vsync = true;
    // A file that records each music position read and each frame shown
    // (position_log.h); empty: none.
    std::string positionLog{};
    // The sound device by its name in SDL's list; empty: the default.
    std::string audioDevice{};
    // The music's gain, 0 to 100, changed by + and - while it plays.
    int volume = 100;
    // Where the screenshot key writes its files; empty: the working directory.
    std::string screenshotFolder{};
    // The picture's size in pixels, the layers scaled to it: the display's
    // largest 4:3 area (nativePicture), else pictureWidth x pictureHeight,
    // else the window's own. Only with a surface between the scenes and the
    // window (screen_surface.h): straight in the window it is the window's.
    int pictureWidth = 0, pictureHeight = 0;
    bool nativePicture = false;
};

// From now on platform.h's functions run in real time. Choosing it again
// closes the sound output; the next soundInit opens it with the new settings.
void useRealtimePlatform(const RealtimeSettings& settings = {});

// The state of the sound keys (M, + and -), for a look from outside.
struct RealtimeSound {
    int volume = 100;
    bool muted = false;
};
RealtimeSound realtimeSound();

// The names of SDL's sound output devices, as --audio-device takes them;
// false with the reason when they cannot be listed.
bool realtimeAudioDevices(std::vector<std::string>& names, std::string& error);

// Whether a real-time run has a display to show on (see displayReachable
// in gl_window.h); false with the reason and where to turn instead.
bool realtimeDisplayFound(std::string& error);
