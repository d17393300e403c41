// Texture: a GL texture made by DevIL's ILUT from a picture read through the
// archive; bind() also switches texturing and sphere-map generation.
// Depends on GL, DevIL (IL, ILU, ILUT), archive/library_callbacks.h,
// archive/pack_file.h and render/picture_file.h.
#include "render/texture.h"

#include <GL/gl.h>
#define ILUT_USE_OPENGL  // the Debian ilut.h leaves its GL part switched off
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>

#include <cstdio>
#include <string>

#include "archive/library_callbacks.h"
#include "archive/pack_file.h"
#include "render/picture_file.h"

namespace {
bool textureLibraryStarted = false;
bool textureRendererSelected = false;

// ILUT reads the context's size limit and non-power-of-two support when its
// renderer is selected. Without a context it settles for 256 by 256, power of
// two, and scales every picture down to that; selecting the renderer at the
// first load, when the context certainly exists, keeps pictures at full size.
void selectTextureRenderer()
{
    if (textureRendererSelected) return;
    textureRendererSelected = true;
    ilutRenderer(ILUT_OPENGL);
}

// Reports the first pending DevIL error and drops the rest, so the next
// failure does not inherit stale ones.
void reportUnreadablePicture(const char* path)
{
    const ILenum error = ilGetError();
    while (ilGetError() != IL_NO_ERROR) {
    }
    const char* reason = error != IL_NO_ERROR ? iluErrorString(error) : nullptr;
    std::fprintf(stderr, "%s: cannot read picture (DevIL error 0x%x%s%s)\n", path, static_cast<unsigned>(error),
                 reason ? ": " : "", reason ? reason : "");
}
}  // namespace

void startImageLibrary()
{
    if (textureLibraryStarted) return;
    textureLibraryStarted = true;
    ilInit();
    iluInit();
    ilutInit();
    installImageReadCallbacks();
}

Texture::Texture() { startImageLibrary(); }

bool Texture::load(const char* path)
{
    // ILUT loads without mipmaps, linear filtering, repeat wrapping, at the
    // picture's own size, bottom row first (GL's orientation).
    glName = -1;
    if (!path) {
        std::fprintf(stderr, "(no file name): cannot read picture\n");
        return true;
    }
    const std::string problem = pictureFileProblem(path);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: cannot read picture (%s)\n", path, problem.c_str());
        return true;
    }
    // No regular file: the reader has said so, and DevIL would only add
    // that it cannot open it.
    if (packRefused(path)) return true;
    selectTextureRenderer();
    const GLuint name = ilutGLLoadImage(const_cast<ILstring>(path));
    if (name == 0) {
        // Drawn untextured rather than with a name GL never made.
        reportUnreadablePicture(path);
        return true;
    }
    glName = static_cast<int>(name);
    return true;
}

void Texture::bind()
{
    if (glName == -1) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    if (sphereMap == 1) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(glName));
}
