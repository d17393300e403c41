// icon_png ICON.ico SIZE OUT.png: the icon's SIZE by SIZE picture as a PNG,
// for desktops, whose icon themes do not read ICO files. Depends on DevIL.
#include <IL/il.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon_png ICON.ico SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    ilInit();
    ilEnable(IL_FILE_OVERWRITE);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (!ilLoad(IL_ICO, argv[1])) {
        std::fprintf(stderr, "icon_png: %s: not a readable icon\n", argv[1]);
        return 1;
    }
    // Each picture of the icon is a sub-image; ilActiveImage counts from
    // the first, so the base image is bound again before each step.
    const int count = ilGetInteger(IL_NUM_IMAGES) + 1;
    for (int i = 0; i < count; ++i) {
        ilBindImage(image);
        if (!ilActiveImage(static_cast<ILuint>(i))) break;
        if (ilGetInteger(IL_IMAGE_WIDTH) != size || ilGetInteger(IL_IMAGE_HEIGHT) != size) continue;
        if (ilSave(IL_PNG, argv[3])) return 0;
        std::fprintf(stderr, "icon_png: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(stderr, "icon_png: %s has no %dx%d picture\n", argv[1], size, size);
    return 1;
}
