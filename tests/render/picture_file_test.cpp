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

std::string segment(unsigned char marker, size_t bodyBytes, size_t claimed = 0)
{
    const size_t length = (claimed ? claimed : bodyBytes) + 2;
    std::string out = {'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xff)};
    return out + std::string(bodyBytes, '\x11');
}

const std::string soi = "\xff\xd8";

struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    const char* problem;  // null: none
};

// Each case written to a scratch folder and looked at.
void expectProblems(const std::vector<Case>& cases)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("picture-file-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string problem = pictureFileProblem(path);
        if (c.problem)
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        else
            EXPECT_EQ(problem, "");
    }
    EXPECT_EQ(pictureFileProblem((dir / "missing.jpg").string()), "");
    EXPECT_EQ(pictureFileProblem((dir / "missing.png").string()), "");
    std::filesystem::remove_all(dir);
}

TEST(PictureFile, JpegSegmentsMustLieInsideTheFile)
{
    const std::string scan = segment(0xDA, 10) + "\x12\x34\x56";
    const std::vector<Case> cases = {
        {"well formed", "p.jpg", soi + segment(0xE0, 14) + segment(0xDB, 65) + "\xff\xff" + scan, nullptr},
        {"APP0 past the end", "p.jpg", soi + segment(0xE0, 4, 35150), "runs past the end of the file"},
        {"quantisation table cut", "p.JPEG", soi + segment(0xE0, 14) + segment(0xDB, 20, 65), "runs past the end"},
        {"ends before the scan", "p.jpe", soi + segment(0xE0, 14), "ends before its image data"},
        {"ends inside a marker", "p.jpg", soi + std::string("\xff\xe0\x00", 3), "ends inside a marker"},
        {"length below two", "p.jpg", soi + std::string("\xff\xe1\x00\x01", 4) + scan, "length below 2"},
        {"stray bytes and a stuffed zero before the scan", "p.jpg", soi + segment(0xE0, 14) + "\x12\xff\x00" + scan,
         nullptr},
        // libjpeg skips the stray bytes after the table to the next FF, and
        // there the APP7 segment claims 62 KB of a short file.
        {"stray bytes hide a segment past the end", "p.jpg",
         soi + segment(0xDB, 65) + std::string("\xda\x00\x0c\x03", 4) + segment(0xE7, 4, 62656),
         "runs past the end of the file"},
        {"frame of 65535 by 1024", "p.jpg",
         soi + std::string("\xff\xc0\x00\x0b\x08\xff\xff\x04\x00\x01\x01\x11\x00", 13) + scan,
         "larger than 8192 on a side"},
        {"frame of 8192 by 8192", "p.jpg",
         soi + std::string("\xff\xc0\x00\x0b\x08\x20\x00\x20\x00\x01\x01\x11\x00", 13) + scan, nullptr},
        {"a segment in the scan runs past the end", "p.jpg", soi + scan + "\xff\x00\x55" + segment(0xE7, 4, 1021),
         "runs past the end of the file"},
        {"scan data, a restart and the end", "p.jpg", soi + scan + "\xff\x00\xff\xd0\x12\xff\xd9", nullptr},
        {"not JPEG at all", "p.jpg", "just text", nullptr},
        {"PNG name", "p.png", soi + segment(0xE0, 4, 35150), nullptr},
    };
    expectProblems(cases);
}

// A chunk of `bodyBytes` that says it holds `claimed` (default: as many).
std::string chunk(const char* type, size_t bodyBytes, uint64_t claimed = ~uint64_t{0})
{
    const uint64_t length = claimed == ~uint64_t{0} ? bodyBytes : claimed;
    std::string out = {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                       static_cast<char>(length)};
    return out + type + std::string(bodyBytes, '\x22') + "crc!";
}

// The header chunk of a picture `width` pixels wide and one high.
std::string ihdr(uint32_t width)
{
    const std::string fields = {static_cast<char>(width >> 24), static_cast<char>(width >> 16),
                                static_cast<char>(width >> 8), static_cast<char>(width), 0, 0, 0, 1, 8, 2, 0, 0, 0};
    return std::string("\x00\x00\x00\x0dIHDR", 8) + fields + "crc!";
}

TEST(PictureFile, PngChunksMustLieInsideTheFileUpToIend)
{
    const std::string signature = "\x89PNG\r\n\x1a\n";
    const std::string head = signature + ihdr(1);
    const std::vector<Case> cases = {
        {"well formed", "p.png", head + chunk("IDAT", 30) + chunk("IEND", 0), nullptr},
        {"a chunk claims 1.9 GB", "p.png", signature + chunk("rrrr", 20, 0x72727272) + chunk("IEND", 0),
         "runs past the end of the file"},
        {"IDAT cut short", "p.PNG", head + chunk("IDAT", 10, 30), "chunk at byte 33 runs past the end"},
        {"no IEND", "p.png", head + chunk("IDAT", 30), "ends before its IEND chunk"},
        {"ends inside a chunk header", "p.png", head + "\x00\x00", "ends before its IEND chunk"},
        {"100000 pixels wide", "p.png", signature + ihdr(100000) + chunk("IEND", 0), "larger than 8192 on a side"},
        {"8192 pixels wide", "p.png", signature + ihdr(8192) + chunk("IEND", 0), nullptr},
        {"not PNG at all", "p.png", "just text", nullptr},
        {"JPEG name", "p.jpg", signature + chunk("rrrr", 20, 0x72727272), nullptr},
    };
    expectProblems(cases);
}

}  // namespace
