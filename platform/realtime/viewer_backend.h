// ViewerBackend: what the real-time and web backends share while the show
// is watched: the music on the sound device through the viewer's playback
// (its clock, pause and skipping), the viewer's keys, overlay and held
// frame, and the keys' actions on the sound. Each backend brings its window,
// its present and the song position as it reads it. Depends on SDL2 through
// the device music and the shared window.
#pragma once

#include <cstdio>
#include <optional>

#include "platform/platform_backend.h"
#include "platform/realtime/device_music.h"
#include "platform/realtime/viewer.h"
#include "platform/realtime/viewer_playback.h"

class ViewerBackend : public PlatformBackend {
public:
    void swapAppBuffers() override;
    void setFramesSkipped(bool skipped) override { playback_.setSkipping(skipped); }

    uint32_t appTime() override { return playback_.now(); }
    void appSleep(uint32_t ms) override { playback_.sleep(ms); }

    bool soundInit(int mixRate) override { return playback_.open(mixRate); }
    void soundClose() override { playback_.close(); }
    bool musicPlaySong(MusicModule& module) override { return playback_.play(module); }
    bool musicStopSong(MusicModule& module) override { return playback_.stop(module); }
    bool musicSetPosition(MusicModule& module, int order, int row) override
    {
        return playback_.setPosition(module, order, row);
    }
    void appExpectSecondsLeft(double) override {}

    ViewerCommand takeViewerCommand() override { return viewer_.keys.take(); }
    void setPaused(bool paused) override;
    void showHeldFrame() override;
    void setViewerStatus(const ViewerStatus& status) override { viewer_.setStatus(status); }

    int showErrorBox(const char* title, const char* text) override;

protected:
    // `say` takes the volume lines: the terminal's stderr, or the page's
    // console log, where stderr would read as an error.
    explicit ViewerBackend(std::FILE* say);

    // The finished frame to the screen.
    virtual void present() = 0;
    virtual void toggleFullScreen() = 0;

    // The key's action; Quit ends the show.
    void act(ViewerAction action);

    std::optional<DeviceMusic> music_;
    ViewerPlayback playback_;
    Viewer viewer_;

private:
    static constexpr int VolumeStep = 10;
    void sayVolume() const;

    std::FILE* say_;
};
