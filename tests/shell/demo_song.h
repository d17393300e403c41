// A short generated module standing in for the demo's music in the shell
// tests: the platform tests' song, fast, so that every scene gets a few
// dozen frames, with an optional position jump.
#pragma once

#include <string>

struct DemoSong {
    int orders = 14;
    int rows = 32;
    int speed = 3;
    int tempo = 200;
    int jumpFrom = -1;  // this order's pattern ends with a jump...
    int jumpTo = -1;    // ...to this order

    double rowsPerSecond() const { return 2.0 * tempo / (5.0 * speed); }
    double seconds() const { return orders * rows / rowsPerSecond(); }
};

// Writes the song as dir/data/beq2.it; false if it could not be written.
bool writeDemoSong(const DemoSong& song, const std::string& dir);
