// Tests of the sound library's file callbacks: a module loaded by the
// platform's musicLoadSong through the archive reader. Depends on gtest,
// archive_sound, platform/platform.h, the IT writer and the fixture.
#include "archive/sound_file_callbacks.h"

#include "platform/platform.h"
#include "tests/archive/archive_fixture.h"
#include "tools/itwriter/it_writer.h"

#include <filesystem>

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

// A module the pack holds damaged is read from the data folder when the
// copy there plays; each line names the copy at fault.
TEST_F(ArchiveTest, AModuleDamagedInThePackIsReadFromTheFolder)
{
    const Bytes good = moduleBytes(5), packedGood = moduleBytes(3);
    const Bytes cut(packedGood.begin(), packedGood.begin() + static_cast<long>(packedGood.size() / 2));
    const Bytes noise = patternBytes(4000, 11);
    const std::string packed = "music: \"data/beq2.it\" in data.pak.gz ";
    const std::string plain = "music: \"data/beq2.it\" ";
    const std::string cutShort = "is cut short (" + std::to_string(cut.size()) + " of " +
                                 std::to_string(packedGood.size()) + " bytes)";
    struct Case {
        const char* what;
        Bytes inPack;
        const Bytes* onDisk;  // null: none
        int orders;           // of the module played, 0 for none
        std::vector<std::string> lines;  // each line's start
    };
    const Case cases[] = {
        {"good in both", packedGood, &good, 3, {}},
        {"noise in the pack", noise, &good, 5, {packed + "is not a playable module ("}},
        {"cut in the pack", cut, &good, 5, {packed + cutShort + "; read from data/ instead"}},
        {"empty in the pack", {}, &good, 5, {packed + "is empty; read from data/ instead"}},
        {"noise in the pack, none on disk", noise, nullptr, 0, {packed + "is not a playable module ("}},
        {"noise in both", noise, &noise, 0, {packed + "is not a playable module (", plain + "is not a playable module ("}},
        {"cut in the pack, noise on disk", cut, &noise, 3,
         {packed + cutShort + "; it plays damaged", plain + "is not a playable module ("}},
        {"cut in both", cut, &cut, 3, {packed + cutShort + "; it plays damaged", plain + cutShort}},
    };
    installSoundFileCallbacks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePack("data.pak.gz", {{"data/beq2.it", c.inPack}});
        std::filesystem::remove("data/beq2.it");
        if (c.onDisk) writeFile("data/beq2.it", *c.onDisk);
        ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
        MusicModule* module = nullptr;
        const std::vector<std::string> lines = stderrLines([&] { module = musicLoadSong("data/beq2.it"); });
        EXPECT_EQ(musicOrderCount(module), c.orders);
        if (module) musicFreeSong(module);
        ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
            // The folder's copy is read instead only when it plays.
            EXPECT_EQ(lines[i].find("instead") != std::string::npos, c.orders == 5) << lines[i];
        }
        packCloseArchive();
    }
    soundSetFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
