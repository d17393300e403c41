// PlaceholderEffect: holds a scene's place in the table until the scene
// exists; it only clears the frame.
#pragma once

#include "render/renderer.h"
#include "shell/effect.h"

class PlaceholderEffect : public Effect {
public:
    void render(float) override { theRenderer->clear(); }
    void load() override {}
    void start() override { theRenderer->setClearColor(0, 0, 0); }
    void unload() override {}
};
