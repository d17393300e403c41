// GLStateSnapshot: the GL state and the Renderer's caches of one moment, to
// be put back later, so that a show started over begins as it first did:
// with the lights, enables, colours and matrices it had then, not those the
// last scene left. Depends on GL and the Renderer.
#pragma once

#include "render/renderer.h"

class GLStateSnapshot {
public:
    GLStateSnapshot() = default;
    GLStateSnapshot(const GLStateSnapshot&) = delete;
    GLStateSnapshot& operator=(const GLStateSnapshot&) = delete;

    // Holds one level of the server and client attribute stacks from here
    // on; whatever pushes after it pops again before a restore.
    void take();
    // Back to the moment of take(), as often as asked. The light slots stay
    // taken: a light keeps its slot for good.
    void restore();

private:
    void saveMatrices();
    void loadMatrices() const;

    bool taken_ = false;
    float modelview_[16] = {}, projection_[16] = {}, texture_[16] = {};
    Renderer renderer_;
};
