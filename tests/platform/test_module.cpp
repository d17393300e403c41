// Generated modules for the platform tests. Depends on the IT writer.
#include "tests/platform/test_module.h"

#include <cstdlib>
#include <stdexcept>

// Builds a small one-channel song in memory and saves it for tests that need a real module file.
// TestSong sizes it, and order i plays pattern i because both lists grow together. Each save gets
// a directory of its own, so repeated file names don't collide; failures throw.
it::Module makeTestModule(const TestSong& song)
{
    it::Module module;
    module.name = "platform test";
    module.initialSpeed = song.speed;
    module.initialTempo = song.tempo;
    it::Sample square;
    square.name = "square";
    for (int i = 0; i < 2000; ++i) square.pcm16.push_back(static_cast<int16_t>((i / 50) % 2 ? 8000 : -8000));
    module.samples.push_back(square);
    for (int order = 0; order < song.orders; ++order) {
        it::Pattern pattern(song.rows, 1);
        for (int row = 0; row < song.rows; ++row) {
            it::Cell& cell = pattern.at(row, 0);
            // The pitch wraps within one octave: order 1, row 11 gives 12 % 12 = 0.
            cell.note = it::note(5, (order + row) % 12);
            cell.instrument = 1;
        }
        module.patterns.push_back(pattern);
        module.orders.push_back(static_cast<uint8_t>(order));
    }
    module.orders.push_back(it::OrderEnd);
    return module;
}

std::string makeTempDir()
{
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/platform_test_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string writeTestModule(const TestSong& song, const std::string& fileName)
{
    const std::string path = makeTempDir() + "/" + fileName;
    if (!it::saveModule(makeTestModule(song), path)) throw std::runtime_error("cannot write " + path);
    return path;
}
