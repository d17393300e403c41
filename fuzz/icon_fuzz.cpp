// libFuzzer target: "app.ico" as the window reads it, DevIL's ICO reader
// and the RGBA conversion, then every row of the pixels DevIL reports, the
// way the window copies them into its icon. Depends on DevIL only: the
// steps are the window's own, without SDL.
#include <IL/il.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ilInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzFolder() + "/app.ico";
    fuzzWriteFile(path, data, size);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (ilLoad(IL_ICO, path.c_str()) && ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE)) {
        const int width = ilGetInteger(IL_IMAGE_WIDTH);
        const int height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* pixels = ilGetData();
        if (pixels && width > 0 && height > 0) {
            const size_t stride = static_cast<size_t>(width) * 4;
            std::vector<unsigned char> copy(stride * static_cast<size_t>(height));
            for (int y = 0; y < height; ++y)
                std::memcpy(&copy[stride * static_cast<size_t>(y)], pixels + stride * static_cast<size_t>(y), stride);
        }
    }
    ilDeleteImages(1, &image);
    while (ilGetError() != IL_NO_ERROR) {
    }
    return 0;
}
