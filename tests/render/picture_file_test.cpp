// pictureFileProblem over hand-made JPEG marker sequences: the damage that
// would make DevIL's JPEG reader loop for ever is found before it reads,
// and well-formed or non-JPEG files pass. Depends on gtest and render.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

TEST(PictureFile, JpegSegmentsMustLieInsideTheFile)
{
    const std::string scan = segment(0xDA, 10) + "\x12\x34\x56";
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        const char* problem;  // null: none
    };
    const Case cases[] = {
        {"well formed", "p.jpg", soi + segment(0xE0, 14) + segment(0xDB, 65) + "\xff\xff" + scan, nullptr},
        {"APP0 past the end", "p.jpg", soi + segment(0xE0, 4, 35150), "runs past the end of the file"},
        {"quantisation table cut", "p.JPEG", soi + segment(0xE0, 14) + segment(0xDB, 20, 65), "runs past the end"},
        {"ends before the scan", "p.jpe", soi + segment(0xE0, 14), "ends before its image data"},
        {"ends inside a marker", "p.jpg", soi + std::string("\xff\xe0\x00", 3), "ends inside a marker"},
        {"length below two", "p.jpg", soi + std::string("\xff\xe1\x00\x01", 4) + scan, "length below 2"},
        {"not JPEG at all", "p.jpg", "just text", nullptr},
        {"PNG name", "p.png", soi + segment(0xE0, 4, 35150), nullptr},
    };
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
    std::filesystem::remove_all(dir);
}

}  // namespace
