// Depends on GL (the black behind the status line, the screenshot's
// pixels), the overlay, the held frame, the PNG writer and the window size;
// all of them work on the picture's pixels.
#include "platform/realtime/viewer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "platform/png_writer.h"
#include "platform/realtime/viewer_overlay.h"
#include "platform/wall_clock.h"
#include "platform/window_size.h"

namespace {

// Adds the viewer's own drawing to the back buffer before it is presented. finishFrame times a
// drawn frame, keeps it when paused, saves a screenshot if one was asked for and draws the overlay
// last, so that neither the kept frame nor the file contains it. showHeldFrame repeats the kept
// frame in the same order, and showSkipping puts a status line in place of the picture. setStatus
// supplies the overlay's text and the position in the screenshot's name.
constexpr uint64_t SkipStatusEveryMicros = 250000;

std::string position(int order, int row) { return std::to_string(order) + ":" + std::to_string(row); }

}  // namespace

void Viewer::setStatus(const ViewerStatus& status)
{
    status_ = status;
    // The text is copied and the pointer turned to the copy, so the caller's string need not
    // outlive this call; null becomes an empty name.
    scene_ = status.scene ? status.scene : "";
    status_.scene = scene_.c_str();
}

std::vector<std::string> Viewer::overlayLines() const
{
    std::string flags;
    if (status_.paused) flags += "  PAUSED";
    if (status_.loopScene) flags += "  LOOP SCENE";
    if (status_.loopShow) flags += "  LOOP SHOW";
    char frame[48];
    std::snprintf(frame, sizeof frame, "FRAME %.1f MS", frameMs_);
    return {"ORDER " + std::to_string(status_.order) + "  ROW " + std::to_string(status_.row) + "  " + scene_,
            frame + flags};
}

void Viewer::drawOverlay() const
{
    if (keys.overlayShown()) drawViewerOverlay(overlayLines(), appPixelWidth(), appPixelHeight());
}

void Viewer::saveScreenshot()
{
    // Cleared before the write, so a failed one is reported once and not tried again at each
    // frame.
    screenshotAsked_ = false;
    const size_t rowBytes = static_cast<size_t>(appPixelWidth()) * 3;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(appPixelHeight()));
    // The default alignment of 4 would pad rows: 801 pixels take 2403 bytes but would be stored as
    // 2404, which no longer matches rowBytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, appPixelWidth(), appPixelHeight(), GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // The GL reads the bottom row first; the file starts at the top.
    std::vector<uint8_t> picture(rows.size());
    for (int y = 0; y < appPixelHeight(); ++y)
        std::copy_n(&rows[static_cast<size_t>(appPixelHeight() - 1 - y) * rowBytes], rowBytes, &picture[static_cast<size_t>(y) * rowBytes]);
    const std::string name = "brastelwick-" + std::to_string(status_.order) + "-" + std::to_string(status_.row) + ".png";
    const std::string path = screenshotFolder_.empty() ? name : screenshotFolder_ + "/" + name;
    std::string error;
    if (writePng(path, appPixelWidth(), appPixelHeight(), 3, picture, error))
        std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    else
        std::fprintf(stderr, "screenshot: %s\n", error.c_str());
}

void Viewer::finishFrame(bool paused)
{
    const uint64_t now = appWallMicros();
    if (lastFrameMicros_ != 0 && !paused) {
        const double ms = static_cast<double>(now - lastFrameMicros_) / 1000.0;
        // Each new time counts for a tenth: after 16 ms, a frame of 26 ms gives 17. Zero means
        // nothing measured yet, so the first time is taken whole.
        frameMs_ = frameMs_ == 0 ? ms : 0.9 * frameMs_ + 0.1 * ms;
    }
    lastFrameMicros_ = now;
    if (paused) held_.keep(appPixelWidth(), appPixelHeight());
    if (screenshotAsked_) saveScreenshot();
    drawOverlay();
}

void Viewer::showHeldFrame()
{
    // With nothing kept, a screenshot asked for stays pending until a frame is there.
    if (held_.empty()) return;
    held_.show();
    if (screenshotAsked_) saveScreenshot();
    drawOverlay();
    lastFrameMicros_ = 0;  // the pause is not a frame time
}

bool Viewer::showSkipping(MusicPosition at)
{
    const uint64_t now = appWallMicros();
    // Zero means none shown yet, so the first call draws at once; after that at most four lines a
    // second.
    if (lastSkipShown_ != 0 && now - lastSkipShown_ < SkipStatusEveryMicros) return false;
    lastSkipShown_ = now;
    lastFrameMicros_ = 0;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);  // the skipped frames' cut
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    std::string to = "SKIPPING AHEAD";
    // A negative order means there is no target to name.
    if (status_.skipToOrder >= 0) to += " TO " + position(status_.skipToOrder, status_.skipToRow);
    drawViewerOverlay({to, "NOW AT " + position(at.order, at.row)}, appPixelWidth(), appPixelHeight());
    return true;
}
