// Short generated Impulse Tracker modules for the tests, and the row
// arithmetic their tempo implies: the platform tests' songs as they are
// asked for, and DemoSong, the stand-in for the demo's music in the shell
// tests. Depends on the IT writer.
#pragma once

#include <string>

#include "tools/itwriter/it_writer.h"

struct TestSong {
    int orders = 3;
    int rows = 32;
    int tempo = 125;
    int speed = 6;
    int jumpFrom = -1;  // this order's pattern ends with a jump...
    int jumpTo = -1;    // ...to this order

    // Frames of one row at 44.1 kHz: a tick lasts 2.5 / tempo seconds.
    int framesPerRow() const { return 44100 * 5 * speed / (2 * tempo); }
    double rowsPerSecond() const { return 2.0 * tempo / (5.0 * speed); }
    double seconds() const { return orders * rows / rowsPerSecond(); }
};

// The demo's order count, fast, so that every scene gets a few dozen frames.
struct DemoSong : TestSong {
    DemoSong() : TestSong{14, 32, 200, 3} {}
};

// Every order plays its own pattern; each row strikes a short square note.
it::Module makeTestModule(const TestSong& song);

// Writes the module into a fresh temporary folder and returns its path.
std::string writeTestModule(const TestSong& song, const std::string& fileName = "song.it");

// Writes the module as dir/data/beq2.it, where the program looks for its
// music; false if it could not be written.
bool writeDemoSong(const TestSong& song, const std::string& dir);

// A fresh, empty temporary folder.
std::string makeTempDir();
