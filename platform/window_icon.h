// The window's icon, read from an .ico file (window_icon_file.h). The icon
// is optional: without the file the window keeps the default one, silently;
// a file that is there but cannot be used says so in one line.
#pragma once

#include "platform/window_icon_file.h"

struct SDL_Window;

// Gives `window` the first picture of `file`; otherwise one line on stderr
// naming the file and what is wrong with it, unless the file is missing.
void setWindowIconFromFile(SDL_Window* window, const char* file);
