// Depends on GL 1.1 (glReadPixels, glDrawPixels, the attribute stacks).
#include "platform/realtime/held_frame.h"

#include <GL/gl.h>

#include <cstddef>

// Copies the pixels of a rendered frame into tightly packed RGB bytes and later paints them back
// one to one. keep sets the size together with the bytes, and show relies on the two matching; an
// empty size leaves the earlier picture in place. Both need a current GL context.
void HeldFrame::keep(int width, int height)
{
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    rgb_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glPushAttrib(GL_PIXEL_MODE_BIT);  // the read buffer
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    // Reads the buffer being drawn to, so keep must run before the swap, which leaves the back
    // buffer undefined.
    glReadBuffer(static_cast<GLenum>(drawBuffer));
    // With the default alignment of 4, a row 5 pixels wide would take 16 bytes instead of 15 and
    // the copy would overrun rgb_.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb_.data());
    glPopClientAttrib();
    glPopAttrib();
}

void HeldFrame::show() const
{
    if (rgb_.empty()) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width_, 0, height_, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, width_, height_);
    for (GLenum off : {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_BLEND, GL_SCISSOR_TEST, GL_ALPHA_TEST,
                       GL_STENCIL_TEST})
        glDisable(off);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelZoom(1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // The matrices above put this on the lower left pixel; a clipped raster position would draw
    // nothing.
    glRasterPos2i(0, 0);
    glDrawPixels(width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb_.data());
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}
