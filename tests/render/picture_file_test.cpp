// pictureFileProblem over hand-made JPEG marker sequences and PNG chunks:
// the damage that would make DevIL's JPEG reader loop for ever or its PNG
// reader crawl is found before it reads, and well-formed files or files of
// other kinds pass. Depends on gtest and render.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/picture_file.h"

namespace {

// Builds a JPEG segment: FF, the marker, a big-endian length that counts its own two bytes, then
// filler. A nonzero `claimed` replaces the body size in the length only, so segment(0xE0, 4,
// 35150) announces 35152 bytes but is followed by four. The filler holds no FF and so cannot be
// taken for a marker.
std::string segment(unsigned char marker, size_t bodyBytes, size_t claimed = 0)
{
    const size_t length = (claimed ? claimed : bodyBytes) + 2;
    std::string out = {'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xff)};
    return out + std::string(bodyBytes, '\x11');
}

// The start-of-image and end-of-image markers, which stand alone without a length.
const std::string soi = "\xff\xd8";
const std::string eoi = "\xff\xd9";

// A frame header (`marker` C0 baseline, C9 arithmetic...) of `width` by
// `height` whose components have these sampling factors (0xHV each).
std::string frameHeader(unsigned char marker, unsigned width, unsigned height, const std::vector<unsigned char>& sampling)
{
    // Sample precision of 8 bits, then height before width, each big-endian, and the number of
    // components.
    std::string body = {8, static_cast<char>(height >> 8), static_cast<char>(height), static_cast<char>(width >> 8),
                        static_cast<char>(width), static_cast<char>(sampling.size())};
    // Three bytes a component: an id counted from 1, the sampling factors, and quantisation table
    // 0.
    for (size_t i = 0; i < sampling.size(); ++i) body += {static_cast<char>(i + 1), static_cast<char>(sampling[i]), 0};
    const size_t length = body.size() + 2;
    return std::string{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length)} + body;
}

// A scan header and `bytes` of coded data.
std::string scanOf(size_t bytes)
{
    // The coded bytes hold no FF, so none of them starts a marker and exactly `bytes` bytes count
    // as image data.
    return segment(0xDA, 10) + std::string(bytes, '\x12');
}

// One file to check. The extension in `name` matters, as it selects the JPEG or the PNG rules;
// `problem` is a part of the expected message, not all of it.
struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    const char* problem;  // null: none
};

// Each case written to a scratch folder and looked at.
void expectProblems(const std::vector<Case>& cases)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("picture-file-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / c.name).string();
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the check opens the file. Opening it also truncates what an earlier case left
        // under the same name.
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string problem = pictureFileProblem(path);
        // Without an expected problem the answer must be exactly empty, so an unexpected message
        // fails and is printed.
        if (c.problem)
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        else
            EXPECT_EQ(problem, "");
    }
    // A file that cannot be opened is not reported as damaged; no case may therefore be named
    // "missing".
    EXPECT_EQ(pictureFileProblem((dir / "missing.jpg").string()), "");
    EXPECT_EQ(pictureFileProblem((dir / "missing.png").string()), "");
    std::filesystem::remove_all(dir);
}

// The size cases count 8 by 8 blocks at one bit each, the least that Huffman coding can spend: 256
// by 256 is 32 * 32 = 1024 blocks, so 128 bytes pass and 127 do not. Arithmetic coding has no such
// minimum, but a huge frame in a tiny file is still refused. The 631 bytes in those messages are 2
// for the start, 13 of frame header, 14 of scan header, 600 of data and 2 for the end.
TEST(PictureFile, JpegSegmentsMustLieInsideTheFile)
{
    // No frame header goes with this scan, so cases using it declare no size and three coded bytes
    // are enough.
    const std::string scan = segment(0xDA, 10) + "\x12\x34\x56";
    // The well-formed case puts two extra FF bytes before the scan marker, which JPEG allows as
    // fill. The 64 by 64 frames have 64 blocks and need 8 bytes, so five plain ones pass only
    // because the bytes around the restart are counted too. Names in capitals and the .jpe ending
    // get the same check, while contents that lack the expected signature pass whatever their
    // name.
    const std::vector<Case> cases = {
        {"well formed", "p.jpg", soi + segment(0xE0, 14) + segment(0xDB, 65) + "\xff\xff" + scan + eoi, nullptr},
        {"APP0 past the end", "p.jpg", soi + segment(0xE0, 4, 35150), "runs past the end of the file"},
        {"quantisation table cut", "p.JPEG", soi + segment(0xE0, 14) + segment(0xDB, 20, 65), "runs past the end"},
        {"ends before the scan", "p.jpe", soi + segment(0xE0, 14), "ends before its image data"},
        {"ends inside a marker", "p.jpg", soi + std::string("\xff\xe0\x00", 3), "ends inside a marker"},
        {"length below two", "p.jpg", soi + std::string("\xff\xe1\x00\x01", 4) + scan, "length below 2"},
        {"stray bytes and a stuffed zero before the scan", "p.jpg", soi + segment(0xE0, 14) + "\x12\xff\x00" + scan + eoi,
         nullptr},
        // libjpeg skips the stray bytes after the table to the next FF, and
        // there the APP7 segment claims 62 KB of a short file.
        {"stray bytes hide a segment past the end", "p.jpg",
         soi + segment(0xDB, 65) + std::string("\xda\x00\x0c\x03", 4) + segment(0xE7, 4, 62656),
         "runs past the end of the file"},
        {"frame of 65535 by 1024", "p.jpg",
         soi + std::string("\xff\xc0\x00\x0b\x08\xff\xff\x04\x00\x01\x01\x11\x00", 13) + scan,
         "larger than 8192 on a side"},
        // A bit for each of its million blocks.
        {"frame of 8192 by 8192", "p.jpg", soi + frameHeader(0xC0, 8192, 8192, {0x11}) + scanOf(131072) + eoi, nullptr},
        {"8192 by 8192 in a few hundred bytes", "p.jpg", soi + frameHeader(0xC0, 8192, 8192, {0x11}) + scanOf(600) + eoi,
         "JPEG picture of 8192 by 8192 would take 64 MiB, far more than its 631-byte file can fill"},
        {"8192 by 8192, arithmetic-coded, in a few hundred bytes", "p.jpg",
         soi + frameHeader(0xC9, 8192, 8192, {0x11}) + scanOf(600) + eoi, "far more than its 631-byte file can fill"},
        {"a scan too short for its frame", "p.jpg", soi + frameHeader(0xC0, 256, 256, {0x11}) + scanOf(127) + eoi,
         "JPEG image data ends before its declared size (256 by 256 needs at least 128 bytes of it, the file holds 127)"},
        {"a scan just long enough", "p.jpg", soi + frameHeader(0xC0, 256, 256, {0x11}) + scanOf(128) + eoi, nullptr},
        {"arithmetic coding needs no bit a block", "p.jpg", soi + frameHeader(0xC9, 256, 256, {0x11}) + scanOf(20) + eoi,
         nullptr},
        // Luma at twice the chroma's resolution: 16 by 8 blocks of it.
        {"a scan too short for its subsampled frame", "p.jpg",
         soi + frameHeader(0xC0, 128, 64, {0x22, 0x11, 0x11}) + scanOf(15) + eoi, "needs at least 16 bytes of it"},
        {"a subsampled frame's scan just long enough", "p.jpg",
         soi + frameHeader(0xC0, 128, 64, {0x22, 0x11, 0x11}) + scanOf(16) + eoi, nullptr},
        {"a restart and a stuffed FF count as coded data", "p.jpg",
         soi + frameHeader(0xC0, 64, 64, {0x11}) + scanOf(5) + std::string("\xff\x00\xff\xd0\x12\x12", 6) + eoi, nullptr},
        {"the file ends inside the scan", "p.jpg", soi + frameHeader(0xC0, 64, 64, {0x11}) + scanOf(200),
         "JPEG image data ends before its declared size (the file ends inside it)"},
        {"a segment in the scan runs past the end", "p.jpg", soi + scan + "\xff\x00\x55" + segment(0xE7, 4, 1021),
         "runs past the end of the file"},
        {"scan data, a restart and the end", "p.jpg", soi + scan + std::string("\xff\x00\xff\xd0\x12\xff\xd9", 7), nullptr},
        {"not JPEG at all", "p.jpg", "just text", nullptr},
        {"PNG name", "p.png", soi + segment(0xE0, 4, 35150), nullptr},
    };
    expectProblems(cases);
}

// A chunk of `bodyBytes` that says it holds `claimed` (default: as many).
std::string chunk(const char* type, size_t bodyBytes, uint64_t claimed = ~uint64_t{0})
{
    // All ones marks "not given", which leaves 0 usable as a real claim. The cast to char keeps
    // the low byte of each shift, giving the big-endian order PNG uses.
    const uint64_t length = claimed == ~uint64_t{0} ? bodyBytes : claimed;
    std::string out = {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                       static_cast<char>(length)};
    // Unlike a JPEG length, this one counts the body alone, without type or checksum. The checksum
    // is four arbitrary bytes; the well-formed cases pass with it, so the check must not start
    // verifying checksums unless this changes.
    return out + type + std::string(bodyBytes, '\x22') + "crc!";
}

// The header chunk of a picture `width` pixels wide and one high.
std::string ihdr(uint32_t width)
{
    // After width and height come 8 bits a sample, colour type 2 (RGB), and zeros for compression,
    // filter and interlace. A row thus unpacks to one filter byte plus three bytes a pixel: 1 + 3
    // * 8192 = 24577.
    const std::string fields = {static_cast<char>(width >> 24), static_cast<char>(width >> 16),
                                static_cast<char>(width >> 8), static_cast<char>(width), 0, 0, 0, 1, 8, 2, 0, 0, 0};
    // The explicit count of 8 is needed because the literal begins with zero bytes, at which a
    // plain conversion would stop.
    return std::string("\x00\x00\x00\x0dIHDR", 8) + fields + "crc!";
}

TEST(PictureFile, PngChunksMustLieInsideTheFileUpToIend)
{
    const std::string signature = "\x89PNG\r\n\x1a\n";
    // 33 bytes: the signature's 8 and the header chunk's 4 + 4 + 13 + 4 = 25. The cut IDAT case
    // expects that offset in its message.
    const std::string head = signature + ihdr(1);
    // Deflate expands at most about 1032 to 1, so 24577 / 1032 = 23.8 rounds up to 24 bytes. One
    // chunk of 22 is too short, while two of 12 pass, which shows that the IDAT sizes are added up
    // before the comparison.
    const std::vector<Case> cases = {
        {"well formed", "p.png", head + chunk("IDAT", 30) + chunk("IEND", 0), nullptr},
        {"a chunk claims 1.9 GB", "p.png", signature + chunk("rrrr", 20, 0x72727272) + chunk("IEND", 0),
         "runs past the end of the file"},
        {"IDAT cut short", "p.PNG", head + chunk("IDAT", 10, 30), "chunk at byte 33 runs past the end"},
        {"no IEND", "p.png", head + chunk("IDAT", 30), "ends before its IEND chunk"},
        {"ends inside a chunk header", "p.png", head + "\x00\x00", "ends before its IEND chunk"},
        {"100000 pixels wide", "p.png", signature + ihdr(100000) + chunk("IEND", 0), "larger than 8192 on a side"},
        {"8192 pixels wide", "p.png", signature + ihdr(8192) + chunk("IDAT", 30) + chunk("IEND", 0), nullptr},
        // 24577 bytes a row: deflate gets them from no fewer than 24.
        {"image data too short for its row", "p.png", signature + ihdr(8192) + chunk("IDAT", 22) + chunk("IEND", 0),
         "PNG image data ends before its declared size (8192 by 1 needs 24577 unpacked bytes, more than its 22 bytes"},
        {"image data in two chunks", "p.png",
         signature + ihdr(8192) + chunk("IDAT", 12) + chunk("IDAT", 12) + chunk("IEND", 0), nullptr},
        {"no image data at all", "p.png", signature + ihdr(8192) + chunk("IEND", 0), "more than its 0 bytes can hold"},
        {"not PNG at all", "p.png", "just text", nullptr},
        {"JPEG name", "p.jpg", signature + chunk("rrrr", 20, 0x72727272), nullptr},
    };
    expectProblems(cases);
}

}  // namespace
