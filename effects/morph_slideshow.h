// MorphSlideshow: the credits as 256 x 256 pictures, each growing into the
// next through the shape morph of the transition maps. Every frame is built
// on the CPU, uploaded as a texture and drawn as one quad over the public
// rectangle, with whatever blending the caller has set. Not a scene of its
// own: the deadline scene owns and drives it.
// Depends on: effects/effect.h, effects/transition_map.h, render (Renderer,
// startImageLibrary), GL and DevIL (IL, ILU).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "effects/effect.h"
#include "effects/transition_map.h"

class MorphSlideshow : public Effect {
public:
    static constexpr int PictureSize = 256;
    static constexpr int FrameBytes = PictureSize * PictureSize * 3;

    unsigned textureName = 0;                // made by load; re-specified every frame
    std::unique_ptr<MorphSequence> sequence;
    std::vector<unsigned> imageHandles;      // DevIL images, one per list entry
    std::vector<unsigned char> frame;        // the current picture, RGB, row 0 first
    std::vector<std::string> imageList;      // in showing order
    int x = 0, y = 0, width = 0, height = 0; // the quad, in the top-left 2D view; set any time

    // Starts the image library and appends the twenty credits pictures.
    void buildCreditsList();

    // position in pictures, 0 or more.
    void render(float position) override;
    // A picture that cannot be read or is not 256 x 256 RGB is reported on
    // stderr and shown black, so the later credits keep their time.
    void load() override;
    void start() override {}
    void unload() override;

private:
    const unsigned char* decodePicture(const std::string& path);
    const unsigned char* blackPicture();
    void uploadFrame();
    void drawQuad();

    std::vector<unsigned char> black_;  // stands in for unusable pictures
};
