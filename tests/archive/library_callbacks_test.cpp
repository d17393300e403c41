// Tests of the image library's read callbacks: the adapters' contracts on
// archive and plain-file streams, and real DevIL decoding pictures served
// from a pack. Depends on gtest, DevIL (IL) and the fixture.
#include "archive/library_callbacks.h"

#include "tests/archive/archive_fixture.h"

#include <IL/il.h>

#include <cstdio>

namespace {

// Both stream kinds: the same bytes from the pack and from a plain file.
class ImageCallbackTest : public ArchiveTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        writePack("data.pak.gz", {{"data/packed.bin", content}});
        writeFile("data/plain.bin", content);
        ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
        handle = imageReadOpen(GetParam());
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override
    {
        if (handle) imageReadClose(handle);
        ArchiveTest::TearDown();
    }

    const Bytes content = {200, 0, 255, 128, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    void* handle = nullptr;
};

TEST_P(ImageCallbackTest, GetcGivesUnsignedBytesThenEndOfFile)
{
    for (unsigned char expected : content) EXPECT_EQ(imageReadGetc(handle), expected);
    EXPECT_EQ(imageReadGetc(handle), -1);
    EXPECT_EQ(imageReadGetc(handle), -1);
    EXPECT_EQ(imageReadEof(handle), IL_TRUE);
}

TEST_P(ImageCallbackTest, ReadCountsBytes)
{
    unsigned char buffer[32] = {};
    ASSERT_EQ(imageReadRead(buffer, 4, 4, handle), 16);
    EXPECT_TRUE(std::equal(buffer, buffer + 16, content.begin()));
    EXPECT_EQ(imageReadEof(handle), IL_FALSE);
    ASSERT_EQ(imageReadRead(buffer, 4, 4, handle), 4);  // what is left
    EXPECT_TRUE(std::equal(buffer, buffer + 4, content.end() - 4));
    EXPECT_EQ(imageReadRead(buffer, 4, 4, handle), 0);
}

TEST_P(ImageCallbackTest, SeekReportsSuccessAndMoves)
{
    EXPECT_EQ(imageReadSeek(handle, -4, IL_SEEK_END), 1);
    EXPECT_EQ(imageReadTell(handle), 16);
    EXPECT_EQ(imageReadGetc(handle), 13);
    EXPECT_EQ(imageReadSeek(handle, -2, IL_SEEK_CUR), 1);
    EXPECT_EQ(imageReadGetc(handle), 12);
    EXPECT_EQ(imageReadSeek(handle, 0, IL_SEEK_SET), 1);
    EXPECT_EQ(imageReadGetc(handle), 200);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ImageCallbackTest, ::testing::Values("data/packed.bin", "data/plain.bin"));

TEST_F(ArchiveTest, ImageOpenOfAMissingFileIsNull)
{
    EXPECT_EQ(imageReadOpen("data/nowhere.png"), nullptr);
}

struct Picture {
    ILenum type;
    const char* extension;
    int width;
    int height;
    unsigned char rgb[3];
};

// A picture of one colour written by DevIL itself, as file bytes.
Bytes encodePicture(const Picture& picture)
{
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    std::vector<unsigned char> pixels;
    for (int i = 0; i < picture.width * picture.height; ++i) pixels.insert(pixels.end(), picture.rgb, picture.rgb + 3);
    EXPECT_TRUE(ilTexImage(picture.width, picture.height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data()));
    std::string path = std::string("encoded.") + picture.extension;
    std::remove(path.c_str());
    EXPECT_TRUE(ilSave(picture.type, path.c_str())) << "DevIL cannot write " << path;
    ilDeleteImages(1, &image);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// Loads `name` through the installed callbacks; width 0 when it fails.
Picture loadPicture(const char* name)
{
    Picture got{0, "", 0, 0, {0, 0, 0}};
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (ilLoadImage(name) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        got.width = ilGetInteger(IL_IMAGE_WIDTH);
        got.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const unsigned char* data = ilGetData();
        std::copy(data, data + 3, got.rgb);
    }
    ilDeleteImages(1, &image);
    return got;
}

// The same name in the pack and on disk holds different pictures, so the
// size and colour that come back say which one DevIL read.
TEST_F(ArchiveTest, DevilLoadsPicturesThroughTheArchive)
{
    ilInit();
    const Picture packed[] = {{IL_PNG, "png", 5, 3, {200, 10, 20}}, {IL_JPG, "jpg", 16, 8, {40, 200, 90}}};
    const Picture plain[] = {{IL_PNG, "png", 4, 4, {0, 255, 0}}, {IL_JPG, "jpg", 8, 16, {250, 250, 10}}};
    std::vector<PackMember> members;
    for (int i = 0; i < 2; ++i) {
        std::string extension = packed[i].extension;
        members.push_back({"data/both." + extension, encodePicture(packed[i])});
        writeFile("data/both." + extension, encodePicture(plain[i]));
        writeFile("data/diskonly." + extension, encodePicture(plain[i]));
    }
    writePack("data.pak.gz", members);
    ASSERT_EQ(packOpenArchive("data.pak.gz"), 0);
    installImageReadCallbacks();

    for (int i = 0; i < 2; ++i) {
        std::string extension = packed[i].extension;
        SCOPED_TRACE(extension);
        struct Case {
            std::string name;
            const Picture& expected;
        };
        for (const Case& c : {Case{"data/both." + extension, packed[i]}, Case{"data/diskonly." + extension, plain[i]}}) {
            Picture got = loadPicture(c.name.c_str());
            EXPECT_EQ(got.width, c.expected.width) << c.name;
            EXPECT_EQ(got.height, c.expected.height) << c.name;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.rgb[k], c.expected.rgb[k], 4) << c.name;  // JPEG is lossy
        }
        EXPECT_EQ(loadPicture(("data/nowhere." + extension).c_str()).width, 0);
    }
}

}  // namespace
