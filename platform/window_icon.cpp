// Depends on SDL2 (the window's icon) and window_icon_file (the picture).
#include "platform/window_icon.h"

#include <SDL.h>

#include <cstdio>

void setWindowIconFromFile(SDL_Window* window, const char* file)
{
    IconPicture picture;
    std::string problem;
    switch (readIconPicture(file, picture, problem)) {
    case IconRead::missing:
        return;  // no icon: the default one, quietly
    case IconRead::refused:
        std::fprintf(stderr, "icon: \"%s\" %s; the window keeps its default icon\n", file, problem.c_str());
        return;
    case IconRead::decoded:
        break;
    }
    // The surface borrows the pixels of picture without copying them, so picture must outlive it.
    // Rows are packed, width * 4 bytes each, and RGBA32 means the byte order r, g, b, a on any
    // host.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(picture.rgba.data(), picture.width, picture.height, 32,
                                                              picture.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        // SDL keeps its own copy of the icon, so the surface can go at once.
        SDL_FreeSurface(surface);
    }
}
