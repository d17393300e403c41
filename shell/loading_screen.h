// LoadingScreen: the full-window picture shown while the scenes load, before
// the music starts, with a thin progress bar that grows once per loaded scene.
// Depends on: effects/effect.h, render (Renderer, Texture, Material), the window
// size of platform/window_size.h.
#pragma once

#include "effects/effect.h"
#include "render/material.h"
#include "render/texture.h"

// The bar's track in window pixels (origin top left, y down).
struct ProgressBarRect {
    int x, y, width, height;
};
ProgressBarRect progressBarTrack(int windowWidth, int windowHeight);

class LoadingScreen : public Effect {
public:
    // The driver loads seven scene effects behind this screen.
    static constexpr int DefaultProgressSteps = 7;

    Texture background;
    Material material;
    float progress = 0;
    float progressStep = 1.0f / DefaultProgressSteps;

    void render(float seconds) override;  // seconds are not used
    void load() override;
    void start() override;
    void unload() override {}

    // Called by the driver after each scene's load.
    void advance();
    // Number of advances that fill the bar; fewer than 1 counts as 1.
    void setProgressSteps(int steps);
    // Filled length of the bar in pixels, for a track of trackWidth.
    int progressBarLength(int trackWidth) const;

private:
    void drawPicture();
    void drawProgressBar();
};
