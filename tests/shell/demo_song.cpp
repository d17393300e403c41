#include "tests/shell/demo_song.h"

#include <filesystem>

#include "tools/itwriter/it_writer.h"

bool writeDemoSong(const DemoSong& song, const std::string& dir)
{
    it::Module m;
    m.initialSpeed = song.speed;
    m.initialTempo = song.tempo;
    it::Sample s;
    s.name = "tick";
    for (int i = 0; i < 2000; ++i) s.pcm16.push_back(static_cast<int16_t>(i % 50 < 25 ? 6000 : -6000));
    m.samples.push_back(s);
    for (int o = 0; o < song.orders; ++o) {
        it::Pattern p(song.rows, 2);
        p.at(0, 0).note = it::note(5, 0);
        p.at(0, 0).instrument = 1;
        if (o == song.jumpFrom) {
            p.at(song.rows - 1, 1).command = it::command('B');
            p.at(song.rows - 1, 1).param = static_cast<uint8_t>(song.jumpTo);
        }
        m.patterns.push_back(p);
        m.orders.push_back(static_cast<uint8_t>(o));
    }
    std::filesystem::create_directories(std::filesystem::path(dir) / "data");
    return it::saveModule(m, (std::filesystem::path(dir) / "data" / "beq2.it").string());
}
