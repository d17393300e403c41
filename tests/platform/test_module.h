// Short generated Impulse Tracker modules for the platform tests, and the
// row arithmetic their tempo implies.
#pragma once

#include <string>

#include "tools/itwriter/it_writer.h"

struct TestSong {
    int orders = 3;
    int rows = 32;
    int tempo = 125;
    int speed = 6;

    // Frames of one row at 44.1 kHz: a tick lasts 2.5 / tempo seconds.
    int framesPerRow() const { return 44100 * 5 * speed / (2 * tempo); }
};

// Every order plays its own pattern; each row strikes a short square note.
it::Module makeTestModule(const TestSong& song);

// Writes the module into a fresh temporary folder and returns its path.
std::string writeTestModule(const TestSong& song, const std::string& fileName = "song.it");

// A fresh, empty temporary folder.
std::string makeTempDir();
