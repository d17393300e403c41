// Writes DIR/data/beq2.it: the song the real-time measurements play in
// place of the demo's. Fourteen orders, so the demo plays every scene once
// and ends when the song wraps; the first, 64 rows (5.1 seconds) as in the
// demo's, is what the suite plays (the title alone, the cheapest scene).
// Every row strikes a note of its own pitch and loudness that lasts to the
// next, so that any 12 ms of it is found in one place only of the song's
// rendering.
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "tools/itwriter/it_writer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: audible_song DIR\n");
        return 2;
    }
    it::Module module;
    module.name = "audible";
    module.initialSpeed = 4;
    module.initialTempo = 125;  // 80 ms rows
    it::Sample saw;
    saw.name = "saw";
    constexpr int SawFrames = 6000;
    for (int i = 0; i < SawFrames; ++i) {
        const int fade = SawFrames + 1000 - i;
        saw.pcm16.push_back(static_cast<int16_t>(((i % 37) - 18) * 24000 / 18 * fade / (SawFrames + 1000)));
    }
    module.samples.push_back(saw);
    uint32_t noise = 12345;
    auto next = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return static_cast<int>((noise >> 16) & 0x7fff);
    };
    constexpr int Orders = 14;
    for (int order = 0; order < Orders; ++order) {
        const int rows = order == 0 ? 64 : 32;
        it::Pattern pattern(rows, 1);
        for (int row = 0; row < rows; ++row) {
            it::Cell& cell = pattern.at(row, 0);
            cell.note = it::note(3 + next() % 4, next() % 12);
            cell.instrument = 1;
            cell.volume = static_cast<uint8_t>(24 + next() % 41);
        }
        module.patterns.push_back(pattern);
        module.orders.push_back(static_cast<uint8_t>(order));
    }
    module.orders.push_back(it::OrderEnd);
    const std::filesystem::path data = std::filesystem::path(argv[1]) / "data";
    std::filesystem::create_directories(data);
    if (!it::saveModule(module, (data / "beq2.it").string())) {
        std::fprintf(stderr, "audible_song: cannot write %s\n", (data / "beq2.it").c_str());
        return 1;
    }
    return 0;
}
