// The rasterising of skipped frames cut down to a box (appSkipFrames): the
// scissor test, which no scene uses, set over the box and put back as it
// was when the cut ends.
#pragma once

#include "platform/platform.h"

// Cuts to `keep` (empty: nothing drawn at all). Again while cut: the new box.
// Without a GL context it only remembers that it is cut.
void cutRasterTo(PixelBox keep);
// Puts the scissor test and box back as they were before the cut.
void endRasterCut();
bool rasterIsCut();
