// Depends on GL (the scissor) and the window (whether a context exists).
#include "platform/raster_cut.h"

#include <GL/gl.h>

#include "platform/gl_window.h"

namespace {

struct SavedScissor {
    bool cut = false;
    bool hadContext = false;
    PixelBox keep;
    GLboolean enabled = GL_FALSE;
    GLint box[4] = {};
};
SavedScissor saved;

}  // namespace

void cutRasterTo(PixelBox keep)
{
    // Only the first cut takes the snapshot: a second one would save the first cut's box as the
    // state to go back to.
    if (!saved.cut) {
        saved.cut = true;
        saved.hadContext = windowHasGLContext();
        if (saved.hadContext) {
            glGetBooleanv(GL_SCISSOR_TEST, &saved.enabled);
            glGetIntegerv(GL_SCISSOR_BOX, saved.box);
        }
    }
    saved.keep = keep;
    if (!saved.hadContext) return;
    glEnable(GL_SCISSOR_TEST);
    // A negative size is a GL error that would leave the old box standing; as zero it lets no
    // pixel through.
    glScissor(keep.x, keep.y, keep.width > 0 ? keep.width : 0, keep.height > 0 ? keep.height : 0);
}

void endRasterCut()
{
    if (!saved.cut) return;
    if (saved.hadContext && windowHasGLContext()) {
        glScissor(saved.box[0], saved.box[1], saved.box[2], saved.box[3]);
        if (saved.enabled)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    saved = SavedScissor{};
}

bool rasterIsCut() { return saved.cut; }

void outsideRasterCut(const std::function<void()>& what)
{
    if (!saved.cut) {
        what();
        return;
    }
    // Copied out first, since endRasterCut resets saved. The new cut then takes a fresh snapshot,
    // so scissor changes made by what are the ones put back later.
    const PixelBox keep = saved.keep;
    endRasterCut();
    what();
    cutRasterTo(keep);
}
