// The default pack: it holds exactly the files of the data folder, under the
// names the demo asks for, with the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/pack_format.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, because the stream iterator then equals the
// end iterator at once. A pack entry with bytes but no file on disk therefore fails the comparison
// instead of throwing.
std::vector<unsigned char> fileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DefaultPack, HoldsExactlyTheDataFolder)
{
    const fs::path root = DATA_ROOT;
    if (!fs::exists(root / "data.pak.gz")) GTEST_SKIP() << "the data set is not built (BRASTELWICK_DATA=OFF)";

    std::vector<unsigned char> stream;
    std::string error;
    ASSERT_TRUE(packGunzipFile((root / "data.pak.gz").string(), stream, error)) << error;
    PackHeader header;
    std::vector<PackEntry> entries;
    ASSERT_TRUE(packParse(stream, header, entries, error)) << error;

    std::vector<std::string> inPack, onDisk;
    for (const PackEntry& e : entries) {
        inPack.push_back(e.name);
        // The offset is widened to 64 bits before the addition, so a huge offset cannot wrap round
        // and pass. This has to be an assertion that stops the test, as the iterators below are
        // formed from the same two numbers.
        ASSERT_LE(uint64_t{e.dataOffset} + e.dataSize, stream.size()) << e.name;
        std::vector<unsigned char> stored(stream.begin() + e.dataOffset,
                                          stream.begin() + e.dataOffset + e.dataSize);
        EXPECT_EQ(stored, fileBytes(root / e.name)) << e.name;
    }
    // Paths are taken relative to the root, not to the data folder, so they keep the "data/"
    // prefix and forward slashes of the pack's names.
    for (const auto& f : fs::recursive_directory_iterator(root / "data"))
        if (f.is_regular_file()) onDisk.push_back(fs::relative(f.path(), root).generic_string());
    // Directory iteration has no specified order, so both lists are sorted. They stay vectors, so
    // a name packed twice still fails.
    std::sort(inPack.begin(), inPack.end());
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(inPack, onDisk);
    // Every name the scenes ask for is among them.
    for (const char* name : {"data/beq2.it", "data/loaderfondo.jpg", "data/inicio/fondo.png", "data/tunelati.naf",
                             "data/grumbolt/grumbolt.naf", "data/grumbolt/habitagrumbolt.naf",
                             "data/creditos/base.png", "data/final.png"})
        EXPECT_NE(std::find(inPack.begin(), inPack.end(), name), inPack.end()) << name;
}

}  // namespace
