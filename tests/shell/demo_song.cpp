/*
 * Turns a song description into a module file, patching an optional position jump into the
 * generated patterns before saving.
 */
#include "tests/shell/demo_song.h"

#include <filesystem>

#include "tests/platform/test_module.h"

bool writeDemoSong(const DemoSong& song, const std::string& dir)
{
    TestSong shape;
    shape.orders = song.orders;
    shape.rows = song.rows;
    shape.speed = song.speed;
    shape.tempo = song.tempo;
    it::Module m = makeTestModule(shape);
    // The default of -1 fails this check and leaves the song without a jump.
    if (song.jumpFrom >= 0 && song.jumpFrom < song.orders) {
        // The order number doubles as the pattern index; the last row, 31 of 32, lets the order
        // play out first.
        it::Cell& last = m.patterns[static_cast<size_t>(song.jumpFrom)].at(song.rows - 1, 0);
        last.command = it::command('B');
        last.param = static_cast<uint8_t>(song.jumpTo);
    }
    std::filesystem::create_directories(std::filesystem::path(dir) / "data");
    return it::saveModule(m, (std::filesystem::path(dir) / "data" / "beq2.it").string());
}
