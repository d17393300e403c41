// What the real-time viewer shows besides the show itself: the overlay
// (order, row, scene, frame time; Tab), the frame kept while paused, and a
// status line while frames are skipped. Drawn into the back buffer at the
// swap, after the frame is finished.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/music_module.h"
#include "platform/platform_types.h"
#include "platform/realtime/held_frame.h"
#include "platform/realtime/viewer_keys.h"

class Viewer {
public:
    ViewerKeys keys;

    void setStatus(const ViewerStatus& status);

    // A drawn frame is finished: kept when paused, the overlay over it.
    void finishFrame(bool paused);
    // The paused loop's frame: the kept one again, with the overlay.
    void showHeldFrame();
    void forgetHeldFrame() { held_.forget(); }
    // While skipping, now and then: a status line on black, true when it
    // drew one (to be presented). `at`: where the music has got to.
    bool showSkipping(MusicPosition at);

    // The next frame drawn, as it is before the overlay, is written as
    // brastelwick-ORDER-ROW.png in `folder` (empty: the working directory),
    // and a line on stderr says where.
    void askScreenshot() { screenshotAsked_ = true; }
    void setScreenshotFolder(std::string folder) { screenshotFolder_ = std::move(folder); }

    // The overlay's lines for what it knows now.
    std::vector<std::string> overlayLines() const;

private:
    void drawOverlay() const;
    void saveScreenshot();

    ViewerStatus status_;
    std::string scene_;  // status_.scene points here
    uint64_t lastFrameMicros_ = 0;
    double frameMs_ = 0;  // smoothed time between drawn frames
    uint64_t lastSkipShown_ = 0;
    HeldFrame held_;
    bool screenshotAsked_ = false;
    std::string screenshotFolder_;
};
