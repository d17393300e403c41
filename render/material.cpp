// Material: the GL material when the Renderer says lighting is on, the
// current colour otherwise; binds its texture if it has one. Depends on GL.
#include "render/material.h"

#include <GL/gl.h>

#include "render/renderer.h"
#include "render/texture.h"

void Material::apply()
{
    // The Renderer's cache decides, not GL: scenes fade unlit meshes through
    // the diffuse alpha.
    if (theRenderer->lighting()) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse.data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular.data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient.data());
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    } else {
        glColor4fv(diffuse.data());
    }
    // No texture: whatever a parent node bound stays in force.
    if (texture) texture->bind();
}
