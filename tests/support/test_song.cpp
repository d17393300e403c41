// Generated modules for the tests. Depends on the IT writer.
#include "tests/support/test_song.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// Builds a one-channel module in memory from a TestSong and saves it, either in a fresh temporary
// folder or under a given one. Pattern and order numbers are equal, so order n plays pattern n
// until the end marker. The temporary route throws on failure.
it::Module makeTestModule(const TestSong& song)
{
    it::Module module;
    module.name = "platform test";
    module.initialSpeed = song.speed;
    module.initialTempo = song.tempo;
    it::Sample square;
    square.name = "square";
    // Fifty samples low, then fifty high: a period of 100, repeated 20 times.
    for (int i = 0; i < 2000; ++i) square.pcm16.push_back(static_cast<int16_t>((i / 50) % 2 ? 8000 : -8000));
    module.samples.push_back(square);
    for (int order = 0; order < song.orders; ++order) {
        it::Pattern pattern(song.rows, 1);
        for (int row = 0; row < song.rows; ++row) {
            it::Cell& cell = pattern.at(row, 0);
            // The sum wraps at 12: order 1, row 11 gives 0 again.
            cell.note = it::note(5, (order + row) % 12);
            cell.instrument = 1;
        }
        // The default jumpFrom of -1 matches no order, leaving the song without a jump.
        if (order == song.jumpFrom) {
            it::Cell& last = pattern.at(song.rows - 1, 0);
            last.command = it::command('B');
            last.param = static_cast<uint8_t>(song.jumpTo);
        }
        module.patterns.push_back(pattern);
        module.orders.push_back(static_cast<uint8_t>(order));
    }
    module.orders.push_back(it::OrderEnd);
    return module;
}

std::string makeTempDir()
{
    // mkdtemp overwrites the X's in place, so this must be a writable array.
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

bool writeDemoSong(const TestSong& song, const std::string& dir)
{
    const std::filesystem::path data = std::filesystem::path(dir) / "data";
    // This overload throws on failure; only a failed save returns false.
    std::filesystem::create_directories(data);
    return it::saveModule(makeTestModule(song), (data / "beq2.it").string());
}
