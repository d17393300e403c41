// Tests of the sound library's file callbacks: a module loaded by the
// platform's musicLoadSong through the archive reader. Depends on gtest,
// archive_sound, platform/platform.h, the IT writer and the fixture.
#include "archive/sound_file_callbacks.h"

#include "platform/platform.h"
#include "tests/archive/archive_fixture.h"
#include "tools/itwriter/it_writer.h"

namespace {

// A short module of `orders` orders, all playing one pattern, so the order
// count tells which file was loaded.
Bytes moduleBytes(int orders)
{
    it::Module module;
    it::Pattern pattern(32, 4);
    pattern.at(0, 0) = {it::note(5, 0), 1, 64, 0, 0};
    module.patterns.push_back(pattern);
    it::Sample sample;
    sample.name = "square";
    for (int i = 0; i < 2000; ++i) sample.pcm16.push_back(static_cast<int16_t>((i / 50) % 2 ? 8000 : -8000));
    module.samples.push_back(sample);
    module.orders.assign(static_cast<size_t>(orders), 0);
    EXPECT_EQ(it::moduleProblem(module), "");
    return it::writeModule(module);
}

TEST_F(ArchiveTest, ModuleLoadsThroughTheArchive)
{
    writePack("data.pak.gz", {{"data/beq2.it", moduleBytes(3)}, {"data/other.bin", patternBytes(5000, 8)}});
    writeFile("data/beq2.it", moduleBytes(5));
    writeFile("data/diskonly.it", moduleBytes(7));
    installSoundFileCallbacks();
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);

    struct Case {
        const char* name;
        int orders;  // 0: no module
    };
    const Case cases[] = {{"data/beq2.it", 3}, {"data/diskonly.it", 7}, {"data/nowhere.it", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicModule* module = nullptr;
        stderrLines([&] { module = musicLoadSong(c.name); });
        EXPECT_EQ(module != nullptr, c.orders != 0);
        EXPECT_EQ(musicOrderCount(module), c.orders);
        if (module) musicFreeSong(module);
    }
    soundSetFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
