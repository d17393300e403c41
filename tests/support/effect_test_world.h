// The start values of what every scene reads besides its own state: the
// window size, the recording stand-ins, the renderer's caches and the
// random draws, seeded as the program starts. Effect tests call it first in
// their fixtures.
#pragma once

#include "platform/window_size.h"
#include "render/random.h"
#include "render/renderer.h"
#include "tests/support/gl_record.h"
#include "tests/support/il_record.h"

inline void resetEffectTestWorld(int width = 800, int height = 600)
{
    appWidth = width;
    appHeight = height;
    glrec::reset();
    ilrec::reset();
    *theRenderer = Renderer();
    randomSeed(1);
}
