// Depends on GL 1.1 (the attribute stacks, the matrices) and the Renderer.
#include "render/gl_state_snapshot.h"

#include <GL/gl.h>

void GLStateSnapshot::take()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    saveMatrices();
    renderer_ = *theRenderer;
    taken_ = true;
}

void GLStateSnapshot::restore()
{
    if (!taken_) return;
    // A pop puts the state back and uses up the level; the push keeps it
    // for the next time.
    glPopClientAttrib();
    glPopAttrib();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    loadMatrices();
    theRenderer->restoreCaches(renderer_);
}

// The matrices are not attributes: each is read and loaded by itself.
void GLStateSnapshot::saveMatrices()
{
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview_);
    glGetFloatv(GL_PROJECTION_MATRIX, projection_);
    glGetFloatv(GL_TEXTURE_MATRIX, texture_);
}

void GLStateSnapshot::loadMatrices() const
{
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);  // the attributes' own, put back above
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelview_);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection_);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(texture_);
    glMatrixMode(static_cast<GLenum>(mode));
}
