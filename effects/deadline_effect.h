// DeadlineEffect: the flat 2D deadline scene of orders 6 and 7. Pulsing eyes
// under a face, the morphing credits added over the left half, and from the
// passage to order 7 on two panels of scrolling code, a sideways kick every
// fourth row and a bluish-white flash on every row from 116.
// Depends on: effects/effect.h, effects/morph_slideshow.h, render (Texture,
// Renderer), GL and GLU.
#pragma once

#include <memory>

#include "effects/effect.h"
#include "effects/morph_slideshow.h"
#include "render/picture_scissor.h"
#include "render/texture.h"

// Kept for the whole run outside the effect; the scene plays once, so this
// acts like members set at construction.
struct DeadlineRunState {
    int lastOrder = -1;
    int lastRow = -1;
    bool hidden = true;  // order 6 form, until the music passes from 6 to 7
    bool kickActive = false;
    float kickStart = 0;
    bool flashActive = false;
    float flashStart = 0;
};
extern DeadlineRunState deadlineRunState;

// Slideshow position at t seconds: about 0.607 pictures per second, with the
// product t * 18 rounded to single precision first.
float deadlineSlideshowPosition(float seconds);

class DeadlineEffect : public Effect {
public:
    std::unique_ptr<Texture> code;
    std::unique_ptr<Texture> face;
    std::unique_ptr<Texture> eyes;
    VisibleTexels faceVisible, eyesVisible;  // where the two pictures are not clear
    std::unique_ptr<MorphSlideshow> slideshow;

    void render(float seconds) override;
    void load() override;
    void start() override {}
    // Frees the slideshow's pictures and maps; the textures stay to the end.
    void unload() override;
    // The show starts over: the run state as loading left it.
    void rewind() { deadlineRunState = {}; }

private:
    void revealOnOrderSeven();
    void setUpView();
    void fireRowTriggers(float t);
    void beginKick(float t);
    void drawCodePanels(float t);
    void setEyesColour(float t);
    void drawEyes();
    void drawFace();
    PictureScissor onlyWhereVisible(const VisibleTexels& visible) const;
    void endKick(float t);
    void drawSlideshow(float position);
    void drawFlash(float t);
    void restoreView();
    void rememberPosition();

    float kickShift = 0;  // view units the running kick moves the eyes and face right
};
