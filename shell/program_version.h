// What --version prints: the program's name and version, then the
// libraries it runs on, one per line.
#pragma once

#include <string>

// "brastelwick 1.0.0\nSDL2 2.26.5\n...". Opens a hidden GL context for the
// renderer's name; a line saying why when there is none.
std::string versionText();
