// Tests of the pack builder's commands: build, list and extract round trip,
// name rules, byte-identical builds and refused extraction targets.
// Depends on gtest, mkpak_commands.h, pack_file.h and the fixture.
#include "tools/mkpak/mkpak_commands.h"

#include "tests/archive/archive_fixture.h"

#include <sstream>

namespace fs = std::filesystem;

namespace {

// What one command run leaves behind. The status is 0 on success and 2 on bad usage; both streams
// are kept as text so tests can search the messages.
struct MkpakRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command inside the test process by calling runMkpak with string streams. The arguments
// begin with the command itself, with no program name in front.
MkpakRun mkpak(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    int status = runMkpak(args, out, err);
    return {status, out.str(), err.str()};
}

// A data folder shaped like the demo's.
const std::vector<PackMember> treeFiles = {
    {"beq2.it", patternBytes(50000, 11)},
    {"inicio/fondo.png", patternBytes(9000, 12)},
    {"inicio/logo.png", patternBytes(3000, 13)},
    {"puertas/puertaderecha.png", patternBytes(100, 14)},
    {"vacio.txt", {}},
    {"Z.bin", bytesOf("capital first in byte order")},
};

// Gives each test a fresh source tree in tree/data, so a test may add or remove files there
// without touching treeFiles.
class MkpakTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        for (const PackMember& file : treeFiles) writeFile("tree/data/" + file.name, file.data);
    }
};

TEST_F(MkpakTest, BuildListExtractRoundTrip)
{
    MkpakRun build = mkpak({"build", "data.pak.gz", "tree/data"});
    ASSERT_EQ(build.status, 0) << build.err;

    MkpakRun list = mkpak({"list", "data.pak.gz"});
    ASSERT_EQ(list.status, 0) << list.err;
    // Each line is read as offset, size and name split at white space, so this parsing relies on
    // names without spaces. The loop stops at the first line that does not fit the pattern, and a
    // malformed list then shows up as missing names.
    std::istringstream lines(list.out);
    std::vector<std::string> names;
    uint64_t offset = 0, size = 0;
    std::string name;
    while (lines >> offset >> size >> name) names.push_back(name);
    // Names sort by byte value: 'Z' is 0x5A and 'b' is 0x62, so Z.bin comes first. Without
    // --prefix they start with "data/", not with "tree/data/".
    EXPECT_EQ(names, (std::vector<std::string>{"data/Z.bin", "data/beq2.it", "data/inicio/fondo.png",
                                               "data/inicio/logo.png", "data/puertas/puertaderecha.png",
                                               "data/vacio.txt"}));

    // The demo's reader finds every file under the name it asks for (no
    // "data/" folder here, so nothing can come from disk).
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    for (const PackMember& file : treeFiles) EXPECT_EQ(contentsOf(("data/" + file.name).c_str()), file.data) << file.name;
    packCloseArchive();

    MkpakRun extract = mkpak({"extract", "data.pak.gz", "out"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    size_t count = 0;
    // Adds 1 for a regular file and 0 for a folder. The content checks below would not notice
    // extra files, but this count does.
    for (const auto& entry : fs::recursive_directory_iterator("out")) count += entry.is_regular_file();
    EXPECT_EQ(count, treeFiles.size());
    for (const PackMember& file : treeFiles) EXPECT_EQ(readFile("out/data/" + file.name), file.data) << file.name;
}

TEST_F(MkpakTest, PrefixIsPutBeforeTheRelativePath)
{
    struct Case {
        std::string prefix;
        const char* expectedName;
    };
    // The prefix is joined as it is given, so "assets/" has to bring its own slash and an empty
    // one removes the default "data/". Neither expected name exists on disk relative to the test's
    // folder, so the bytes must come from the pack.
    for (const Case& c : {Case{"", "inicio/logo.png"}, Case{"assets/", "assets/inicio/logo.png"}}) {
        ASSERT_EQ(mkpak({"build", "p.pak.gz", "tree/data", "--prefix", c.prefix}).status, 0);
        ASSERT_EQ(packOpenArchive("p.pak.gz"), 0);
        EXPECT_EQ(contentsOf(c.expectedName), treeFiles[2].data) << c.expectedName;
    }
}

TEST_F(MkpakTest, BuildsAreByteIdentical)
{
    ASSERT_EQ(mkpak({"build", "one.pak.gz", "tree/data"}).status, 0);
    // Same files, made again in another order, with other times.
    for (auto it = treeFiles.rbegin(); it != treeFiles.rend(); ++it) writeFile("copy/data/" + it->name, it->data);
    fs::last_write_time("copy/data/beq2.it", fs::file_time_type::clock::now() - std::chrono::hours(100));
    ASSERT_EQ(mkpak({"build", "two.pak.gz", "copy/data"}).status, 0);
    Bytes one = readFile("one.pak.gz");
    // A gzip file has a 10-byte header and an 8-byte trailer, so more than 18 bytes means there is
    // a body between them. Stopping here also keeps the header indexing below in bounds.
    ASSERT_GT(one.size(), 18u);
    EXPECT_EQ(one, readFile("two.pak.gz"));
    EXPECT_EQ(one[4] | one[5] | one[6] | one[7], 0) << "gzip time stamp must be 0";
    EXPECT_EQ(one[3] & 0x08, 0) << "no file name in the gzip header";
}

// Pictures are stored and the rest compressed, switching inside one file
// and across the writer's segments; the stream must still unpack exactly.
TEST_F(ArchiveTest, WriterMixesStoredAndCompressedStretches)
{
    // The three words make 21 bytes a round, so the text ends at 300006 bytes, the first multiple
    // of 21 not below 300000.
    Bytes text;
    while (text.size() < 300000) {
        for (const char* word : {"tunnel ", "blob ", "grumbolt\n"}) text.insert(text.end(), word, word + std::strlen(word));
    }
    Bytes noise = patternBytes(300001, 21);
    // Text on both sides of the noise makes the writer change from compressed to stored and back
    // again.
    Bytes mixed = text;
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), text.begin(), text.end());
    Bytes packed = packGzip(mixed);
    writeFile("mixed.gz", packed);
    Bytes unpacked;
    std::string error;
    ASSERT_TRUE(packGunzipFile("mixed.gz", unpacked, error)) << error;
    EXPECT_EQ(unpacked, mixed);
    // The noise stays about its own size, the text nearly vanishes.
    EXPECT_GT(packed.size(), noise.size());
    // The allowance is 300001 / 20 = 15000 bytes, which must cover both text stretches, about
    // 600000 bytes unpacked, and all the framing.
    EXPECT_LT(packed.size(), noise.size() + noise.size() / 20);
    EXPECT_EQ(packGzip(mixed), packed);
}

TEST_F(MkpakTest, NamesLongerThanTheFieldAreRejected)
{
    // "data/" + 50 characters is 55, the longest that fits.
    const std::string fits(50, 'a');
    writeFile("tree/data/" + fits, bytesOf("ok"));
    ASSERT_EQ(mkpak({"build", "fits.pak.gz", "tree/data"}).status, 0);
    ASSERT_EQ(packOpenArchive("fits.pak.gz"), 0);
    EXPECT_EQ(contentsOf(("data/" + fits).c_str()), bytesOf("ok"));
    packCloseArchive();
    // Takes the accepted file away, so the over-long name is the one addition to the tree in the
    // next build.
    fs::remove_all("tree/data/" + fits);

    const std::string tooLong = "sub/" + std::string(47, 'b');  // 56 with the prefix
    writeFile("tree/data/" + tooLong, bytesOf("long"));
    MkpakRun run = mkpak({"build", "long.pak.gz", "tree/data"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("data/" + tooLong), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("56 characters"), std::string::npos) << run.err;
    // A failed build must leave neither the pack nor its temporary file behind.
    EXPECT_FALSE(fs::exists("long.pak.gz"));
    EXPECT_FALSE(fs::exists("long.pak.gz.tmp"));
}

TEST_F(MkpakTest, ExtractRefusesNamesLeavingTheFolder)
{
    // Both names with ".." would land in site/x when joined to site/out. The others are an
    // absolute path, a backslash, an empty part, a "." part and a name that ends in a slash.
    const char* bad[] = {"../x", "data/../../x", "/tmp/absolute", "data\\win.png", "data//x", "./x", "data/"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        // The good entry comes first, so an extractor that checked names one at a time while
        // writing would already have created ok.png.
        writePack("evil.pak.gz", {{"data/ok.png", bytesOf("fine")}, {name, bytesOf("escape")}});
        fs::create_directories("site/out");
        MkpakRun run = mkpak({"extract", "evil.pak.gz", "site/out"});
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
        // Nothing at all is written, not even the good entry.
        EXPECT_TRUE(fs::is_empty("site/out"));
        EXPECT_FALSE(fs::exists("site/x"));
        EXPECT_FALSE(fs::exists("x"));
        fs::remove_all("site");
    }
    EXPECT_FALSE(fs::exists("/tmp/absolute"));
}

TEST_F(MkpakTest, ExtractRefusesEntriesPastTheData)
{
    RawPack pack;
    // The directory ends at 12 + 64 = 76 and 3 data bytes follow, so the pack has 79 bytes while
    // the entry asks for 76 to 86.
    pack.header(12, 1).entry("data/a", 76, 10).data(bytesOf("abc"));
    writeFile("short.pak.gz", packGzip(pack.bytes));
    MkpakRun run = mkpak({"extract", "short.pak.gz", "out"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("runs past the end"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists("out/data/a"));
    MkpakRun list = mkpak({"list", "short.pak.gz"});
    EXPECT_NE(list.status, 0);
}

TEST_F(MkpakTest, BadUsageAndUnreadablePacks)
{
    // Missing arguments and an unknown command give 2. The well-formed commands further down that
    // fail on their input need only be nonzero.
    EXPECT_EQ(mkpak({}).status, 2);
    EXPECT_EQ(mkpak({"build", "x.pak.gz"}).status, 2);
    EXPECT_EQ(mkpak({"pack", "a", "b"}).status, 2);
    EXPECT_EQ(mkpak({"--help"}).status, 0);
    EXPECT_NE(mkpak({"build", "x.pak.gz", "no-such-folder"}).status, 0);
    EXPECT_NE(mkpak({"list", "no-such.pak.gz"}).status, 0);
    writeFile("plain.txt", bytesOf("not a pack at all"));
    MkpakRun run = mkpak({"list", "plain.txt"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("not a gzip file"), std::string::npos) << run.err;
}

}  // namespace
