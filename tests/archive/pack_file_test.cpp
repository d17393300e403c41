// Tests of the archive reader: packs from the pack writer and hand-made
// ones, plain-file fallback, seeking, interleaved streams and bad packs.
// Depends on gtest, pack_file.h and the fixture.
#include "tests/archive/archive_fixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <random>

namespace {

// Members of a realistic pack: sizes on both sides of the reader's
// unpacking step, an empty file and a one-byte file.
std::vector<PackMember> demoMembers()
{
    // Tests pick members by index (0 is the 300000-byte module, 2 the 700000-byte picture, 3 the
    // 123457-byte one), so a change of order or size here changes what they cover. Each pattern
    // has its own seed, so bytes served from the wrong member do not compare equal.
    return {
        {"data/beq2.it", patternBytes(300000, 1)},
        {"data/empty.bin", {}},
        {"data/inicio/fondo.png", patternBytes(700000, 2)},
        {"data/loaderfondo.jpg", patternBytes(123457, 3)},
        {"data/x", {42}},
    };
}

TEST_F(ArchiveTest, ServesEveryMemberInAnyOrder)
{
    std::vector<PackMember> members = demoMembers();
    writePack("data.pak.gz", members);
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    // Last first, so later opens need bytes before those already unpacked.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        PackStream* stream = packOpen(it->name.c_str());
        ASSERT_NE(stream, nullptr) << it->name;
        // A packed stream counts as ended once its position equals its size, with no short read
        // needed first. So the empty member must report its end right after opening, and the
        // others must not.
        EXPECT_EQ(packEof(stream) != 0, it->data.empty()) << it->name;
        // Pieces of 1000 bytes divide 300000 and 700000 evenly but leave 457 bytes over for the
        // 123457-byte member, so both an exact and a short last piece are covered.
        EXPECT_EQ(readAll(stream, 1000), it->data) << it->name;
        EXPECT_EQ(packTell(stream), static_cast<int>(it->data.size()));
        EXPECT_NE(packEof(stream), 0);
        packClose(stream);
    }
}

// Dropping the unpacked bytes after loading loses nothing: a stream open
// across the drop goes on from its position, later opens read as before.
TEST_F(ArchiveTest, DroppingTheUnpackedBytesKeepsEveryStreamWhole)
{
    std::vector<PackMember> members = demoMembers();
    writePack("data.pak.gz", members);
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    // The largest member, so that after the 1000 bytes read before the drop, 699000 are still to
    // come from data that has to be unpacked again.
    const PackMember& picture = members[2];
    PackStream* open = packOpen(picture.name.c_str());
    ASSERT_NE(open, nullptr);
    Bytes head(1000);
    ASSERT_EQ(packReadBytes(head.data(), 1000, open), 1000u);
    packDropUnpacked();
    Bytes rest = readAll(open);
    head.insert(head.end(), rest.begin(), rest.end());
    EXPECT_EQ(head, picture.data);
    packClose(open);
    // This second drop happens with no stream open. The loop after it then opens the members from
    // the front, which needs the start of the pack again.
    packDropUnpacked();
    for (const PackMember& member : members) EXPECT_EQ(contentsOf(member.name.c_str()), member.data) << member.name;
}

TEST_F(ArchiveTest, EmptyEntryIsAtItsEndAtOnce)
{
    writePack("data.pak.gz", demoMembers());
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    PackStream* stream = packOpen("data/empty.bin");
    ASSERT_NE(stream, nullptr);
    // The end is checked before any read, then the read must give 0 bytes and leave the position
    // at 0.
    EXPECT_NE(packEof(stream), 0);
    unsigned char buffer[8];
    EXPECT_EQ(packReadBytes(buffer, sizeof buffer, stream), 0u);
    EXPECT_EQ(packTell(stream), 0);
    packClose(stream);
}

TEST_F(ArchiveTest, ReadPastTheEndIsShortThenEmpty)
{
    std::vector<PackMember> members = demoMembers();
    const Bytes& data = members[3].data;
    writePack("data.pak.gz", members);
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    PackStream* stream = packOpen("data/loaderfondo.jpg");
    ASSERT_NE(stream, nullptr);
    int size = static_cast<int>(data.size());
    // Origin 0 counts from the start: 123457 - 10 puts the position at 123447. The read of 100
    // below must then give just the 10 bytes left and stop at the size, not at 123547.
    packSeek(stream, size - 10, 0);
    EXPECT_EQ(packEof(stream), 0);
    Bytes buffer(100);
    ASSERT_EQ(packReadBytes(buffer.data(), 100, stream), 10u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, data.end() - 10));
    EXPECT_EQ(packTell(stream), size);
    EXPECT_NE(packEof(stream), 0);
    EXPECT_EQ(packReadBytes(buffer.data(), 100, stream), 0u);
    packClose(stream);
}

TEST_F(ArchiveTest, SeekOriginsAndClamping)
{
    std::vector<PackMember> members = demoMembers();
    const Bytes& data = members[3].data;
    const int size = static_cast<int>(data.size());
    writePack("data.pak.gz", members);
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);

    // One seek: the stream is first put at `from`, then moved by `offset` relative to `origin`,
    // and must end at `expected`.
    struct Case {
        int from;
        int offset;
        signed char origin;
        int expected;
    };
    // Origins 0, 1 and 2 are start, current position and end. Targets outside the file land at its
    // end on either side: 50 - 51 is -1, which as an unsigned number is far past 123457, and
    // 123457 + 3 is cut back to 123457. A plain-file stream differs, since there a seek before the
    // start leaves the position alone.
    const Case cases[] = {
        {50, 7, 0, 7},
        {50, -1, 0, size},            // before the start wraps and lands at the end
        {50, size + 5, 0, size},
        {50, 0, 0, 0},
        {50, 30, 1, 80},
        {50, -20, 1, 30},
        {50, -51, 1, size},           // before the start again
        {50, size, 1, size},
        {50, -4, 2, size - 4},
        {50, 0, 2, size},
        {50, 3, 2, size},
        {50, -size, 2, 0},
        {50, 9, 3, 50},               // unknown origin: position unchanged
        {50, 9, -1, 50},
    };
    PackStream* stream = packOpen("data/loaderfondo.jpg");
    ASSERT_NE(stream, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " offset " << c.offset << " origin " << int(c.origin));
        // Every case sets its own starting position, so none depends on where the one before it
        // left the stream, not even after one that ended at the end of the file.
        packSeek(stream, c.from, 0);
        // The result is 0 even for a clamped target or an unknown origin, so a caller learns where
        // it landed from packTell alone.
        EXPECT_EQ(packSeek(stream, c.offset, c.origin), 0);
        EXPECT_EQ(packTell(stream), c.expected);
        EXPECT_EQ(packEof(stream) != 0, c.expected == size);
        unsigned char byte = 0;
        // Reading one byte shows that the data follows the reported position. With packTell alone,
        // a seek that changed the number but not the place read from would pass.
        if (c.expected < size) {
            ASSERT_EQ(packReadBytes(&byte, 1, stream), 1u);
            EXPECT_EQ(byte, data[static_cast<size_t>(c.expected)]);
        } else {
            EXPECT_EQ(packReadBytes(&byte, 1, stream), 0u);
        }
    }
    packClose(stream);
}

TEST_F(ArchiveTest, InterleavedStreamsEachReadTheirOwnBytes)
{
    std::vector<PackMember> members = demoMembers();
    writePack("data.pak.gz", members);
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    const Bytes& picture = members[2].data;
    const Bytes& module = members[0].data;
    PackStream* a = packOpen("data/inicio/fondo.png");
    PackStream* b = packOpen("data/beq2.it");
    ASSERT_TRUE(a && b);
    Bytes gotA, gotB;
    // Must hold the larger of the two read sizes below, 4099.
    Bytes piece(5000);
    for (;;) {
        // The two sizes differ so that the streams drift apart: the picture needs 171 reads and
        // the module 169. Each read thus starts at an unrelated place in the unpacked data, and a
        // position shared between streams would show up as wrong bytes.
        unsigned na = packReadBytes(piece.data(), 4099, a);
        gotA.insert(gotA.end(), piece.begin(), piece.begin() + na);
        unsigned nb = packReadBytes(piece.data(), 1777, b);
        gotB.insert(gotB.end(), piece.begin(), piece.begin() + nb);
        // The module runs out first and keeps giving 0 while the picture goes on, so the loop may
        // end just when both give nothing in the same pass.
        if (na == 0 && nb == 0) break;
    }
    EXPECT_EQ(gotA, picture);
    EXPECT_EQ(gotB, module);

    // Back to the start of the later file after reading both to the end.
    packSeek(a, 0, 0);
    unsigned char head[16];
    ASSERT_EQ(packReadBytes(head, sizeof head, a), sizeof head);
    EXPECT_TRUE(std::equal(head, head + sizeof head, picture.begin()));
    packClose(a);
    packClose(b);
}

// Random reads and seeks on several streams at once, against the contents
// the writer was given.
TEST_F(ArchiveTest, RandomAccessMatchesTheFiles)
{
    std::vector<PackMember> members = demoMembers();
    writePack("data.pak.gz", members);
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    // A stream with the position it ought to have. The test keeps this model by its own arithmetic
    // and compares the reader with it after each step.
    struct Open {
        const Bytes* data;
        PackStream* stream;
        uint32_t position;
    };
    std::vector<Open> open;
    // Member 2 is opened twice, so two streams on the same file must keep separate positions.
    for (size_t i : {2, 0, 3, 2}) open.push_back({&members[i].data, packOpen(members[i].name.c_str()), 0});
    // The fixed seed gives the same sequence on every run, so the step number in a failure message
    // can be reproduced.
    std::minstd_rand random(7);
    // Large enough for the longest read below, 69999 bytes.
    Bytes buffer(70000);
    for (int step = 0; step < 3000; ++step) {
        Open& o = open[random() % open.size()];
        const uint32_t size = static_cast<uint32_t>(o.data->size());
        if (random() % 3 == 0) {
            // Offsets run from -10 to size + 9, so some seeks fall just outside the file at either
            // end.
            int offset = static_cast<int>(random() % (size + 20)) - 10;
            packSeek(o.stream, offset, 0);
            // A negative offset turns into a huge unsigned number, -3 into 4294967293, and the
            // minimum makes it `size`. This is the same landing at the end that the reader shows
            // for a target before the start.
            o.position = std::min(static_cast<uint32_t>(offset), size);
        } else {
            // One read in four may be long, up to 69999 bytes, and the rest are at most 63. Zero
            // is possible in both and must leave the position as it is.
            unsigned length = random() % 4 == 0 ? random() % 70000 : random() % 64;
            unsigned got = packReadBytes(buffer.data(), length, o.stream);
            // The subtraction cannot wrap, because `position` never exceeds `size`: seeks cap it
            // there and reads add no more than what was left.
            unsigned expected = std::min(length, size - o.position);
            ASSERT_EQ(got, expected) << "step " << step;
            ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, o.data->begin() + o.position))
                << "step " << step;
            o.position += got;
        }
        ASSERT_EQ(packTell(o.stream), static_cast<int>(o.position));
    }
    for (Open& o : open) packClose(o.stream);
}

TEST_F(ArchiveTest, PackReadCountsBytesNotItems)
{
    writePack("data.pak.gz", demoMembers());
    writeFile("plain.bin", patternBytes(40, 9));
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    // Once from the pack and once from disk, because both kinds of stream must count in the same
    // way.
    for (const char* name : {"data/loaderfondo.jpg", "plain.bin"}) {
        SCOPED_TRACE(name);
        PackStream* stream = packOpen(name);
        ASSERT_NE(stream, nullptr);
        unsigned char buffer[64];
        // Three items of 4 bytes give 12, where fread would give 3. A negative size or count gives
        // 0 and moves nothing, so the position at the end is 12 + 5 = 17.
        EXPECT_EQ(packRead(buffer, 4, 3, stream), 12u);
        EXPECT_EQ(packRead(buffer, 1, 5, stream), 5u);
        EXPECT_EQ(packRead(buffer, -4, 3, stream), 0u);
        EXPECT_EQ(packRead(buffer, 4, -3, stream), 0u);
        EXPECT_EQ(packTell(stream), 17);
        packClose(stream);
    }
}

TEST_F(ArchiveTest, NamesAreCaseSensitive)
{
    writePack("data.pak.gz", {{"data/Fondo.png", bytesOf("pack")}});
    // The two names differ just in the case of one letter, so the contents tell which one was
    // matched. The test needs a case-sensitive file system: on another kind, the lookup of
    // data/FONDO.PNG would find this file and not be missing.
    writeFile("data/fondo.png", bytesOf("disk"));
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    bool missing = false;
    EXPECT_EQ(contentsOf("data/Fondo.png"), bytesOf("pack"));
    EXPECT_EQ(contentsOf("data/fondo.png"), bytesOf("disk"));
    contentsOf("data/FONDO.PNG", &missing);
    EXPECT_TRUE(missing);
}

TEST_F(ArchiveTest, ArchiveFirstThenDisk)
{
    writePack("data.pak.gz", {{"data/both.png", bytesOf("from pack")}, {"data/packonly.png", bytesOf("only packed")}});
    writeFile("data/both.png", bytesOf("from disk"));
    writeFile("data/diskonly.png", bytesOf("only on disk"));
    struct Case {
        const char* name;
        bool archiveOpen;
        const char* expected;  // null: not found
    };
    // The cases with the archive come first, then those without. data/both.png appears in each
    // group, and its contents show the pack hiding the disk copy until the archive is closed.
    const Case cases[] = {
        {"data/both.png", true, "from pack"},
        {"data/packonly.png", true, "only packed"},
        {"data/diskonly.png", true, "only on disk"},
        {"data/nowhere.png", true, nullptr},
        {"data/both.png", false, "from disk"},
        {"data/packonly.png", false, nullptr},
        {"data/diskonly.png", false, "only on disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.archiveOpen ? " with" : " without") << " archive");
        if (c.archiveOpen) {
            // Runs again for each of the first four cases with the archive still open from the
            // last one, so opening over an open archive must succeed too. Likewise
            // packCloseArchive below is called with nothing left to close.
            ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
        } else {
            packCloseArchive();
        }
        bool missing = false;
        Bytes got = contentsOf(c.name, &missing);
        // An absent file and an empty one both give no bytes, so `missing` is compared on its own.
        EXPECT_EQ(missing, c.expected == nullptr);
        if (c.expected) {
            EXPECT_EQ(got, bytesOf(c.expected));
        }
    }
}

TEST_F(ArchiveTest, PlainFileStreamsBehaveLikeStdio)
{
    Bytes data = patternBytes(100, 4);
    writeFile("plain.bin", data);
    // A pack that is not there gives 1, and plain files must still open afterwards.
    EXPECT_EQ(packOpenArchive("no-such.pak.gz"), 1);
    PackStream* stream = packOpen("plain.bin");
    ASSERT_NE(stream, nullptr);
    unsigned char buffer[200];
    EXPECT_EQ(packReadBytes(buffer, 10, stream), 10u);
    EXPECT_EQ(packTell(stream), 10);
    EXPECT_EQ(packSeek(stream, -4, 2), 0);
    EXPECT_EQ(packTell(stream), 96);
    // Position 96 of 100 is not the end. The read of 200 below gives the last 4 bytes, and that
    // short read sets end-of-file.
    EXPECT_EQ(packEof(stream), 0);
    EXPECT_EQ(packReadBytes(buffer, 200, stream), 4u);
    EXPECT_TRUE(std::equal(buffer, buffer + 4, data.end() - 4));
    EXPECT_NE(packEof(stream), 0);
    EXPECT_EQ(packSeek(stream, 5, 0), 0);  // clears end-of-file, as fseek does
    EXPECT_EQ(packEof(stream), 0);
    EXPECT_EQ(packSeek(stream, -50, 0), 0);  // fails in fseek, still reported as 0
    // The failed seek leaves the position at 5, where a packed stream would have gone to its end.
    // The return value does not tell the two apart.
    EXPECT_EQ(packTell(stream), 5);
    packClose(stream);
}

TEST_F(ArchiveTest, FirstEntryWithTheNameWins)
{
    RawPack pack;
    // The header takes 12 bytes and each directory entry 64 (a 56-byte name and two 32-bit
    // numbers), so the data starts at 12 + 2 * 64 = 140. The first entry covers "one" at 140 and
    // the second "two" at 143.
    pack.header(12, 2).entry("data/a", 140, 3).entry("data/a", 143, 3).data(bytesOf("onetwo"));
    writeFile("data.pak.gz", packGzip(pack.bytes));
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    EXPECT_EQ(contentsOf("data/a"), bytesOf("one"));
}

TEST_F(ArchiveTest, NamesStayInsideTheirField)
{
    // The name field is 56 bytes and needs a terminating NUL, so 55 characters is the longest
    // usable name and 56 fill the field with no room for it.
    const std::string longest(55, 'n');
    const std::string full(56, 'f');
    RawPack pack;
    // Data starts at 12 + 4 * 64 = 268, one byte per entry, and each letter tells which entry was
    // served. The third name is built with an explicit length of 11, since a plain C string would
    // stop at its NUL and lose the junk after it.
    pack.header(12, 4)
        .entry(longest, 268, 1)
        .entry(full, 269, 1)                          // no terminator at all
        .entry(std::string("data/g\0junk", 11), 270, 1, 'z')  // bytes after the NUL are ignored
        .entry("data/h", 271, 1, 'z')                 // 'z' up to the end: unterminated
        .data(bytesOf("LFGH"));
    // Guards the offsets written by hand above: 268 plus 4 data bytes. A change in the entry size
    // fails here and not as a puzzling wrong letter below.
    ASSERT_EQ(pack.size(), 272u);
    writeFile("data.pak.gz", packGzip(pack.bytes));
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    struct Case {
        std::string name;
        const char* expected;
    };
    // An unterminated name matches nothing: not its full 56 characters, not the first 55, and not
    // the part before the fill. For data/h the full field is those 6 characters plus 50 times 'z'.
    const Case cases[] = {
        {longest, "L"},
        {full, nullptr},
        {full.substr(0, 55), nullptr},
        {"data/g", "G"},
        {"data/h", nullptr},
        {"data/h" + std::string(50, 'z'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool missing = false;
        Bytes got = contentsOf(c.name.c_str(), &missing);
        EXPECT_EQ(missing, c.expected == nullptr);
        if (c.expected) {
            EXPECT_EQ(got, bytesOf(c.expected));
        }
    }
}

TEST_F(ArchiveTest, StreamsOfAClosedArchiveReadNothing)
{
    writePack("data.pak.gz", demoMembers());
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    PackStream* stream = packOpen("data/beq2.it");
    ASSERT_NE(stream, nullptr);
    unsigned char buffer[16];
    ASSERT_EQ(packReadBytes(buffer, 8, stream), 8u);
    // The archive is closed under an open stream. From here on the stream reads nothing, even once
    // the same pack is opened again, but it keeps its position of 8 and must still be closed by
    // its owner.
    packCloseArchive();
    EXPECT_EQ(packReadBytes(buffer, 8, stream), 0u);
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    EXPECT_EQ(packReadBytes(buffer, 8, stream), 0u);
    EXPECT_EQ(packTell(stream), 8);
    packClose(stream);
}

// Packs that are wrong in their layout. Every case has "data/a" on disk
// holding "disk", and says what the reader serves for that name and what
// it reports.
TEST_F(ArchiveTest, BadPacksFallBackOrReadWhatExists)
{
    // The smallest working pack: 12 bytes of header and one 64-byte entry put the data at 76, and
    // its 4 bytes end the pack at 80. Many cases below change one number of it.
    RawPack valid;
    valid.header(12, 1).entry("data/a", 76, 4).data(bytesOf("pack"));
    struct Case {
        const char* what;
        Bytes file;
        int openResult;
        std::string served;
        const char* report;  // null: nothing on stderr
    };
    // Opening gives 1 when the file is not gzip at all, and 0 when the unpacked layout is wrong,
    // which shows at lookup. Sums must not wrap at 32 bits: 4294967280 + 32 is reported as
    // 4294967312, not 16. A directory 32 bytes below the 512 MiB cap is refused because its
    // 64-byte entry crosses it. With a huge count, a match in the first entry is served before the
    // directory runs out.
    const Case cases[] = {
        {"uncompressed pack", valid.bytes, 1, "disk", "not a gzip file"},
        {"text file", bytesOf("just some text, longer than a header"), 1, "disk", "not a gzip file"},
        {"empty file", {}, 1, "disk", "empty file"},
        {"gzip of nothing", packGzip({}), 0, "disk", "shorter than the 12-byte header"},
        {"gzip shorter than the header", packGzip(bytesOf(std::string("123\0\x0c", 5))), 0, "disk", "shorter than the 12-byte header"},
        {"directory past the end", packGzip(RawPack().header(1000, 1).bytes), 0, "disk", "directory runs past"},
        {"directory offset near 4 GiB", packGzip(RawPack().header(0xFFFFFFF0u, 3).bytes), 0, "disk",
         "directory runs past"},
        {"huge count, no match", packGzip(RawPack().header(12, 0xFFFFFFFFu).entry("data/b", 0, 4).bytes), 0, "disk",
         "directory runs past"},
        {"huge count, match first", packGzip(RawPack().header(12, 0xFFFFFFFFu).entry("data/a", 76, 4).data(bytesOf("pack")).bytes), 0,
         "pack", nullptr},
        {"entry past the end", packGzip(RawPack().header(12, 1).entry("data/a", 76, 100).data(bytesOf("pack")).bytes),
         0, "disk", "data/a cannot be read whole from the pack (it needs bytes 76 to 176, the pack holds 80); read from data/ instead"},
        {"entry offset near 4 GiB", packGzip(RawPack().header(12, 1).entry("data/a", 0xFFFFFFF0u, 0x20).data(bytesOf("pack")).bytes),
         0, "disk", "data/a cannot be read whole from the pack (it claims bytes 4294967280 to 4294967312, past the 512 MiB a pack may hold)"},
        {"entry ending past the cap", packGzip(RawPack().header(12, 1).entry("data/a", 76, 0x20000000u).data(bytesOf("pack")).bytes),
         0, "disk", "data/a cannot be read whole from the pack (it claims bytes 76 to 536870988, past the 512 MiB"},
        {"directory past the cap", packGzip(RawPack().header(0x20000000u - 32, 1).bytes), 0, "disk",
         "directory runs past the 512 MiB a pack may hold"},
        {"entry offset past everything", packGzip(RawPack().header(12, 1).entry("data/a", 9000, 4).bytes), 0, "disk",
         "data/a cannot be read whole from the pack"},
    };
    writeFile("data/a", bytesOf("disk"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("data.pak.gz", c.file);
        Bytes served;
        // Opening, both lookups and closing are captured together, so the count of lines below
        // covers a report made at any of these points.
        std::vector<std::string> lines = stderrLines([&] {
            EXPECT_EQ(packOpenArchive("data.pak.gz"), c.openResult);
            bool missing = true;
            served = contentsOf("data/a", &missing);
            EXPECT_FALSE(missing);
            contentsOf("data/a");  // a second look reports nothing new
            packCloseArchive();
        });
        EXPECT_EQ(served, bytesOf(c.served));
        if (c.report) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("data.pak.gz: ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(c.report), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// An entry near the top of the 32-bit range, with no copy on disk: it lies
// past what a pack may hold, so it is missing rather than a stream whose
// offset plus position could wrap round to the header, or whose size a
// reader would take for its own.
TEST_F(ArchiveTest, AnEntryPastTheCapWithoutACopyOnDiskIsMissing)
{
    RawPack pack;
    // The end, 4294967280 + 64 = 4294967344, would be 48 if cut to 32 bits, which lies inside this
    // pack. The pattern data makes the pack long enough that such a wrapped range would find bytes
    // to serve.
    pack.header(12, 1).entry("data/a", 0xFFFFFFF0u, 0x40).data(patternBytes(200, 6));
    writeFile("data.pak.gz", packGzip(pack.bytes));
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    std::vector<std::string> lines = stderrLines([&] {
        bool missing = false;
        contentsOf("data/a", &missing);
        EXPECT_TRUE(missing);
        contentsOf("data/a");
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "data.pak.gz: data/a cannot be read from the pack (it claims bytes 4294967280 to 4294967344, "
                        "past the 512 MiB a pack may hold) and data/ has no copy; taken as missing");
}

// A pack with a small file before a large one, so damage in the middle of
// the gzip stream falls inside the second.
class DamagedPackTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        // Words from a small vocabulary compress with Huffman codes, in which
        // damaged bytes are soon found out.
        const char* words[] = {"tunnel ", "blob ", "grumbolt ", "deadline ", "order ", "row ", "fade\n"};
        std::minstd_rand random(3);
        std::string text;
        while (text.size() < 3000000) text += words[random() % 7];
        // Pattern bytes hardly compress, so the first file fills roughly the first 20000 bytes of
        // the gzip stream.
        first = patternBytes(20000, 5);
        second = bytesOf(text);
        std::string error;
        packed = packGzip(packLayout({{"data/a", first}, {"data/b", second}}, error));
        // Keeps the premise of these tests: with more than 100000 packed bytes the middle lies
        // past 50000, well beyond the first file, so damage there hits the second one.
        ASSERT_GT(packed.size(), 100000u);
    }

    // Serves both files and returns what stderr said up to the end of
    // loading, when the stream's fault is told.
    std::vector<std::string> readBoth(Bytes& gotFirst, Bytes& gotSecond)
    {
        return stderrLines([&] {
            EXPECT_EQ(packOpenArchive("data.pak.gz"), 0);
            // The damaged file is read first, so the fault has already been met when the intact
            // one is asked for, which must still come whole. The second look at data/b must not
            // raise the count, and packDropUnpacked ends the loading, which brings out the report.
            gotSecond = contentsOf("data/b");
            gotFirst = contentsOf("data/a");
            contentsOf("data/b");
            packDropUnpacked();
        });
    }

    // `first` and `second` are the contents to expect. `packed` is the undamaged gzip file, which
    // each test damages before writing it to disk.
    Bytes first, second, packed;
};

TEST_F(DamagedPackTest, CorruptMiddleReportsOnceAndKeepsWhatCameBefore)
{
    // Damage in the middle: inflate finds it, at the latest by the checksum.
    for (size_t i = packed.size() / 2; i < packed.size() / 2 + 64; ++i) packed[i] ^= 0xFF;
    writeFile("data.pak.gz", packed);
    Bytes gotFirst, gotSecond;
    std::vector<std::string> lines = readBoth(gotFirst, gotSecond);
    EXPECT_EQ(gotFirst, first);
    // Just the length is compared, not the bytes: inflate can put out some wrong bytes before it
    // notices the damage.
    EXPECT_LT(gotSecond.size(), second.size());
    ASSERT_EQ(lines.size(), 1u);
    // The byte number depends on how the data was compressed, so the text before and after it is
    // checked separately.
    EXPECT_EQ(lines[0].rfind("data.pak.gz is corrupt at unpacked byte ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(": 1 entry read as far as it goes"), std::string::npos) << lines[0];
}

TEST_F(DamagedPackTest, TruncatedStreamServesItsValidPrefix)
{
    packed.resize(packed.size() / 2);
    writeFile("data.pak.gz", packed);
    Bytes gotFirst, gotSecond;
    std::vector<std::string> lines = readBoth(gotFirst, gotSecond);
    EXPECT_EQ(gotFirst, first);
    ASSERT_GT(gotSecond.size(), 0u);
    ASSERT_LT(gotSecond.size(), second.size());
    // A cut changes none of the bytes before it, so here, unlike with corruption, what was read
    // must be an exact start of the file.
    EXPECT_TRUE(std::equal(gotSecond.begin(), gotSecond.end(), second.begin()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "data.pak.gz is cut short: 1 entry read as far as it goes");
}

// What a damaged pack still holds comes from the pack; an entry it cannot
// deliver whole comes from disk when the file is there. The stream's fault
// is one line with the count, however often the entry is opened.
TEST_F(DamagedPackTest, AnEntryThePackCannotDeliverIsReadFromDisk)
{
    const Bytes diskA = bytesOf("disk copy of a"), diskB = patternBytes(5000, 9);
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        const char* packLine;
    };
    const Case cases[] = {
        {"cut to half", [](Bytes& p) { p.resize(p.size() / 2); }, "data.pak.gz is cut short: 1 entry read from data/ instead"},
        {"corrupt middle",
         [](Bytes& p) {
             for (size_t i = p.size() / 2; i < p.size() / 2 + 64; ++i) p[i] ^= 0xFF;
         },
         "data.pak.gz is corrupt at unpacked byte "},
    };
    writeFile("data/a", diskA);
    writeFile("data/b", diskB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, as `packed` must stay intact for the next one.
        Bytes damaged = packed;
        c.damage(damaged);
        writeFile("data.pak.gz", damaged);
        Bytes gotFirst, gotSecond;
        std::vector<std::string> lines = readBoth(gotFirst, gotSecond);
        packCloseArchive();
        // data/a also exists on disk with other contents, so this shows that an intact entry still
        // comes from the damaged pack.
        EXPECT_EQ(gotFirst, first);
        // The whole file must be the disk copy, never the start from the pack joined to the rest
        // from disk.
        EXPECT_EQ(gotSecond, diskB);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(c.packLine, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(": 1 entry read from data/ instead"), std::string::npos) << lines[0];
    }
}

// Without a copy on disk an entry past the end still gives what the pack
// holds, and the read says the entry runs past the end.
TEST_F(ArchiveTest, AnEntryPastTheEndWithoutACopyOnDiskGivesWhatThereIs)
{
    // The entry claims bytes 76 to 176 while the pack ends at 80, so 4 bytes can be read.
    writeFile("data.pak.gz", packGzip(RawPack().header(12, 1).entry("data/a", 76, 100).data(bytesOf("pack")).bytes));
    Bytes served;
    std::vector<std::string> lines = stderrLines([&] {
        // A failing ASSERT inside the lambda leaves just the lambda, so stderrLines still ends its
        // capture.
        ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
        served = contentsOf("data/a");
        packCloseArchive();
    });
    EXPECT_EQ(served, bytesOf("pack"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("runs past the end"), std::string::npos) << lines[0];
}

// Things that are no regular file, made at a path. A FIFO without a writer
// would block an ordinary open for ever.
struct NotRegular {
    const char* what;
    void (*make)(const std::string& path);
};

// Each maker needs the path to be free and its parent folder to exist, apart from the folder case,
// which creates both.
const NotRegular notRegulars[] = {
    {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    {"folder", [](const std::string& path) { std::filesystem::create_directories(path); }},
    {"device", [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
    {"socket",
     [](const std::string& path) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // Strictly less, because strcpy also writes the terminating NUL into sun_path. The tests
         // pass short relative names, which keeps them within this small field.
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, path.c_str());
         const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(socket, 0);
         EXPECT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(socket);  // the socket file stays
     }},
};

// In place of a plain file, with or without a pack: one line, said once,
// and the name is missing.
TEST_F(ArchiveTest, OnlyRegularFilesAreReadAsPlainFiles)
{
    // The pack holds another name, so even with it open the lookup of data/a goes on to the disk.
    writePack("packed.pak.gz", {{"data/other", bytesOf("pack")}});
    // Made by hand because writeFile, which creates parent folders, is not used for this test's
    // odd files.
    std::filesystem::create_directories("data");
    for (const NotRegular& kind : notRegulars) {
        for (bool withPack : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.what << (withPack ? " with a pack" : " without a pack"));
            // Clears the last kind, be it a folder or a single file. For the device it removes the
            // link and not /dev/null, since remove_all does not follow symbolic links.
            std::filesystem::remove_all("data/a");
            kind.make("data/a");
            std::vector<std::string> lines = stderrLines([&] {
                if (withPack) {
                    EXPECT_EQ(packOpenArchive("packed.pak.gz"), 0);
                } else {
                    packCloseArchive();
                }
                bool missing = false;
                contentsOf("data/a", &missing);
                EXPECT_TRUE(missing);
                EXPECT_EQ(packOpenPlain("data/a"), nullptr);
                // packRefused tells a file that was turned down from one that is just absent:
                // data/other has no copy on disk, yet it is not refused.
                EXPECT_TRUE(packRefused("data/a"));
                EXPECT_FALSE(packRefused("data/other"));
                packCloseArchive();
            });
            // The whole list is compared, so three calls on the name may give one line in total.
            // Each pass expects that line again, so the memory of having said it must not last
            // from one pass to the next.
            EXPECT_EQ(lines, std::vector<std::string>{"data/a is not a regular file"});
        }
    }
}

// In place of the pack: one line, and every file comes from disk, as
// without a pack.
TEST_F(ArchiveTest, OnlyARegularFileIsOpenedAsThePack)
{
    writeFile("data/a", bytesOf("disk"));
    for (const NotRegular& kind : notRegulars) {
        SCOPED_TRACE(kind.what);
        std::filesystem::remove_all("data.pak.gz");
        kind.make("data.pak.gz");
        Bytes served;
        std::vector<std::string> lines = stderrLines([&] {
            // The result is 1, the same as for a pack that does not exist, and the lookup after it
            // goes to disk.
            EXPECT_EQ(packOpenArchive("data.pak.gz"), 1);
            served = contentsOf("data/a");
            packCloseArchive();
        });
        EXPECT_EQ(served, bytesOf("disk"));
        EXPECT_EQ(lines, std::vector<std::string>{"data.pak.gz is not a regular file"});
    }
}

// Where a stream reads from, and the plain file in place of a packed copy.
TEST_F(ArchiveTest, APackedFileCanBeReadFromItsPlainCopy)
{
    writePack("data.pak.gz", {{"data/a", bytesOf("pack")}, {"data/b", bytesOf("only packed")}});
    writeFile("data/a", bytesOf("disk"));
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    // Both sources of one name are open at the same time, and each stream must go on reading its
    // own.
    PackStream* packed = packOpen("data/a");
    PackStream* plain = packOpenPlain("data/a");
    ASSERT_TRUE(packed && plain);
    EXPECT_STREQ(packStreamOrigin(packed), "data.pak.gz");
    EXPECT_EQ(packStreamOrigin(plain), nullptr);
    EXPECT_EQ(readAll(packed), bytesOf("pack"));
    EXPECT_EQ(readAll(plain), bytesOf("disk"));
    packClose(packed);
    packClose(plain);
    // packOpenPlain does not turn to the pack: data/b exists just there, so the result is null.
    EXPECT_EQ(packOpenPlain("data/b"), nullptr);
    EXPECT_EQ(packStreamOrigin(nullptr), nullptr);
}

}  // namespace
