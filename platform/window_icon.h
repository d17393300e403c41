// The window's icon, read from an .ico file with DevIL. The icon is
// optional: without the file the window keeps the default one, silently;
// a file that is there but cannot be used says so in one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// Gives `window` the first picture of `file`; otherwise one line on stderr
// naming the file and what is wrong with it, unless the file is missing.
void setWindowIconFromFile(SDL_Window* window, const char* file);

// Empty when `bytes` start with an icon directory whose pictures all lie
// inside them, each a PNG or a bitmap whose header fits its bytes; else
// what is wrong ("is empty", "is not an icon file", "is cut short (N of M
// bytes)", "holds a picture whose size does not fit its bytes").
std::string iconFileProblem(const std::vector<uint8_t>& bytes);
