// A private X display for a test: Xvfb at a chosen screen size, on the
// first free display number (Xvfb picks it and reports it), gone with the
// object. What a test needs to see the real window as a person would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class XvfbDisplay {
public:
    // Starts Xvfb with one screen of width x height at 24 bits; name() is
    // empty when it could not start (not installed, or it failed).
    XvfbDisplay(int width, int height);
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    ~XvfbDisplay();

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // What the screen shows, as ffmpeg's X grabber sees it: RGB rows, top
    // first. Empty if it cannot be taken.
    std::vector<uint8_t> screenshot() const;

    // The first window on the screen whose name or class is `name`, as
    // xwininfo lists them (xdotool's search misses names held as UTF-8, as
    // SDL's are); 0 where there is none.
    unsigned long windowNamed(const std::string& name) const;
    // Presses and releases `key` (an X key name) in `window` itself, where
    // neither the focus nor the pointer can send it elsewhere. False when
    // xdotool could not send it.
    bool sendKey(unsigned long window, const std::string& key) const;

private:
    pid_t pid_ = -1;
    std::string name_;
    int width_, height_;
};
