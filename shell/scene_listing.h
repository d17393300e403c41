// --list-scenes: each scene of the scene list with the order it takes over
// at and when that is in the song, as the data's module times it.
#pragma once

#include <string>

class MusicModule;

// One line a scene after a heading: name, first order, start as M:SS.SS
// and in seconds; then the song's length. Empty without a module.
std::string sceneListing(MusicModule* module);

// Reads the module from the data folder entered and prints the listing on
// stdout; 0, or 2 with one line on stderr when the module cannot be read.
int listScenes();
