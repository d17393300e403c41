// The versions of the libraries under the platform layer, for --version:
// the library actually loaded, which can be newer than the headers built
// against. Depends on SDL2, libopenmpt and OpenGL.
#pragma once

#include <string>

// "2.26.5"; with " (built with 2.26.4)" when the loaded library differs.
std::string sdlVersionText();

// "0.6.9", as the loaded libopenmpt reports it.
std::string openmptVersionText();

// The GL renderer and version a hidden window's context reports, e.g.
// "llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 (Compatibility Profile) Mesa 22.3.6";
// empty with `why` set when no context can be made (no display, say).
std::string glRendererText(std::string& why);
