// libFuzzer target: a picture read the two ways the demo reads one, from a
// plain file or from a pack: Texture::load (DevIL through the archive read
// callbacks, uploaded by ILUT into a real GL texture) and the credits
// slideshow's decode and format check. The first input byte picks the
// source and the file name's extension; the rest is the file.
// Run with -close_fd_mask=2 to keep the readers' lines off the terminal.
// Depends on platform (a hidden window for the GL context), render, effects.
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/pack_file.h"
#include "effects/morph_slideshow.h"
#include "fuzz/fuzz_files.h"
#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "render/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string error;
    if (!useOfflinePlatform(OfflineSettings{}, error)) std::abort();  // no display needed
    if (!createAppWindow("picture_fuzz", 64, 64, 32, AppFlagOpenGL)) std::abort();
    startImageLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const char* const names[] = {"data/picture.png", "data/picture.jpg"};
    const std::string path = fuzzPlaceInput(fuzzSourceOf(data[0]), names[data[0] >> 1 & 1], data + 1, size - 1);

    Texture texture;
    texture.load(path.c_str());
    if (texture.glName != -1) {
        const GLuint name = static_cast<GLuint>(texture.glName);
        glDeleteTextures(1, &name);
    }
    MorphSlideshow slideshow;
    slideshow.imageList = {path, path};
    slideshow.load();
    slideshow.unload();
    packCloseArchive();
    return 0;
}
