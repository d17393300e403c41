// Depends on the platform layer (skipped frames) and the render toolkit's
// capture observer.
#include "shell/skip_ahead.h"

#include <cstdio>

#include "render/render_texture.h"

namespace {

SkipAhead* observing = nullptr;  // the one whose frames the captures belong to

}  // namespace

SkipAhead::SkipAhead(const SceneTable& table, const CaptureAreas& areas) : table_(table), areas_(areas)
{
    // Set before the observer is installed, since captureSeen is static and finds its object
    // through this pointer.
    observing = this;
    observeRenderTextureCaptures(&SkipAhead::captureSeen);
}

SkipAhead::~SkipAhead()
{
    observeRenderTextureCaptures(nullptr);
    observing = nullptr;
    // Ends a skip still running, so the platform layer is not left skipping frames.
    cancel();
}

void SkipAhead::to(SongPosition target)
{
    active_ = true;
    target_ = target;
    entry_ = sceneEntryForOrder(table_, target.order);
    inScene_ = false;
    // The rest of the current frame rasterises nothing; beforeFrame chooses the area from the next
    // frame on.
    appSkipFrames({});
}

void SkipAhead::cancel()
{
    if (!active_) return;
    active_ = false;
    appShowFrames();
}

void SkipAhead::beforeFrame(int order, int row, int entry)
{
    if (!active_) return;
    if (positionReached(order, row, target_)) {
        if (entry != entry_)
            std::fprintf(stderr,
                         "brastelwick: the music did not reach %d:%d through the scene that holds it; "
                         "its first frames may differ from the whole show's\n",
                         target_.order, target_.row);
        cancel();
        return;
    }
    inScene_ = entry == entry_;
    // Needed every frame: the last capture call with `begins` false left the box empty, and the
    // scene's next copy would miss its area.
    appSkipFrames(inScene_ ? areas_[entry] : PixelBox{});
}

void SkipAhead::captureSeen(bool begins)
{
    SkipAhead* s = observing;
    if (s && s->active_ && s->inScene_) appSkipFrames(begins ? s->areas_[s->entry_] : PixelBox{});
}
