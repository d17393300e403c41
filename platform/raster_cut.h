// The rasterising of skipped frames cut down to a box (appSkipFrames): the
// scissor test, which no scene uses, set over the box and put back as it
// was when the cut ends.
#pragma once

#include <functional>

#include "platform/platform_types.h"

// Cuts to `keep` (empty: nothing drawn at all). Again while cut: the new box.
// Without a GL context it only remembers that it is cut.
void cutRasterTo(PixelBox keep);
// Puts the scissor test and box back as they were before the cut.
void endRasterCut();
bool rasterIsCut();
// Runs `what` with the scissor as the cut found it (the show's own state,
// to be kept or put back), then cuts again to the same box over whatever
// `what` left. Without a cut it only runs `what`.
void outsideRasterCut(const std::function<void()>& what);
