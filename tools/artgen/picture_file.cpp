// PNG output through the shared PNG writer, JPEG through DevIL; .ico output
// written byte by byte.
#include "picture_file.h"

#include <IL/il.h>

#include <cmath>
#include <cstdio>

#include "noise.h"
#include "platform/png_writer.h"

namespace art {

// Turns canvases into 8-bit pixels and writes them as PNG, JPEG or Windows icon files. toBytes
// makes the bytes that savePicture takes, and its channel count must match the format: 4 for
// PngRgba, 3 for the others. startImageLibrary has to run before the first JPEG is saved; the PNG
// and icon paths make no DevIL calls here. saveIcon calls toBytes itself and builds the whole file
// in memory before opening it.
std::vector<uint8_t> toBytes(const Canvas& c, int channels, bool dither)
{
    std::vector<uint8_t> out(static_cast<size_t>(c.width()) * c.height() * channels);
    size_t i = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const Rgba& p = c.at(x, y);
            // The offset lies in [-0.5, 0.5) and depends only on position, so output is
            // repeatable. A level of 100.3 rounds up to 101 in about 30% of pixels, which keeps
            // the average. All colours of a pixel share it, and alpha gets none.
            float d = dither ? hashUnit(x, y, 0x5eed) - 0.5f : 0.0f;
            float v[4] = {p.r, p.g, p.b, p.a};
            for (int k = 0; k < channels; ++k) {
                float f = v[k] * 255.0f + (k < 3 ? d : 0.0f);
                f = std::round(f);
                out[i++] = static_cast<uint8_t>(f < 0 ? 0 : (f > 255 ? 255 : f));
            }
        }
    return out;
}

void startImageLibrary()
{
    ilInit();
    // Without this DevIL refuses to save over an existing file, and a second run would fail.
    ilEnable(IL_FILE_OVERWRITE);
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    ilSetInteger(IL_JPG_QUALITY, 93);
}

bool savePicture(const std::vector<uint8_t>& bytes, int width, int height, Format format, const std::string& path)
{
    if (format != Format::Jpeg) {
        std::string error;
        const bool ok = writePng(path, width, height, format == Format::PngRgba ? 4 : 3, bytes, error, PngCompression::Small);
        if (!ok) std::fprintf(stderr, "artgen: %s\n", error.c_str());
        return ok;
    }
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    // The JPEG path reads three bytes per pixel. ilTexImage takes a non-const pointer, hence the
    // cast.
    bool ok = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                         const_cast<uint8_t*>(bytes.data())) == IL_TRUE;
    // Our rows run from the top; tell DevIL so it does not flip them.
    if (ok) ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    ok = ok && ilSave(IL_JPG, path.c_str()) == IL_TRUE;
    ilDeleteImages(1, &id);
    if (!ok) std::fprintf(stderr, "artgen: cannot write %s (DevIL error %d)\n", path.c_str(), ilGetError());
    return ok;
}

namespace {

// Low byte first, as the icon format requires, whatever the host's byte order: 0x1234 is stored as
// 34 12.
void put16(std::vector<uint8_t>& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v & 255));
    b.push_back(static_cast<uint8_t>((v >> 8) & 255));
}

void put32(std::vector<uint8_t>& b, unsigned v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

}  // namespace

bool saveIcon(const std::vector<Canvas>& images, const std::string& path)
{
    // ICONDIR, one ICONDIRENTRY per image, then each image as a
    // BITMAPINFOHEADER (height doubled for the AND mask), BGRA rows from the
    // bottom and a 1-bit AND mask with rows padded to 32 bits.
    std::vector<std::vector<uint8_t>> blobs;
    for (const Canvas& c : images) {
        std::vector<uint8_t> b;
        unsigned w = static_cast<unsigned>(c.width()), h = static_cast<unsigned>(c.height());
        // Mask rows are whole 32-bit words: 48 pixels need 6 bytes and take 8.
        unsigned maskRow = ((w + 31) / 32) * 4;
        put32(b, 40);
        put32(b, w);
        put32(b, h * 2);
        put16(b, 1);
        put16(b, 32);
        put32(b, 0);
        // Size of colour data plus mask, without the header: 32 by 32 gives 4096 + 128 = 4224.
        put32(b, w * h * 4 + maskRow * h);
        for (int k = 0; k < 4; ++k) put32(b, 0);
        std::vector<uint8_t> px = toBytes(c, 4, false);
        // The test comes before the decrement, so the unsigned y runs from h - 1 to 0 and stops
        // without wrapping.
        for (unsigned y = h; y-- > 0;)
            for (unsigned x = 0; x < w; ++x) {
                const uint8_t* p = &px[(y * w + x) * 4];
                b.insert(b.end(), {p[2], p[1], p[0], p[3]});
            }
        for (unsigned y = h; y-- > 0;) {
            std::vector<uint8_t> row(maskRow, 0);
            // A set bit marks a pixel as transparent, here alpha below 128. The leftmost pixel is
            // the high bit: x = 10 sets 0x20 in byte 1.
            for (unsigned x = 0; x < w; ++x)
                if (px[(y * w + x) * 4 + 3] < 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            b.insert(b.end(), row.begin(), row.end());
        }
        blobs.push_back(std::move(b));
    }
    std::vector<uint8_t> file;
    put16(file, 0);
    put16(file, 1);
    put16(file, static_cast<unsigned>(images.size()));
    // Image data starts after the 6-byte header and a 16-byte entry per image, so at 38 for two
    // images.
    unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // One byte holds the size, and the format reads 0 as 256, which is what the mask yields
        // for 256.
        file.push_back(static_cast<uint8_t>(images[i].width() & 255));
        file.push_back(static_cast<uint8_t>(images[i].height() & 255));
        file.push_back(0);
        file.push_back(0);
        put16(file, 1);
        put16(file, 32);
        put32(file, static_cast<unsigned>(blobs[i].size()));
        put32(file, offset);
        offset += static_cast<unsigned>(blobs[i].size());
    }
    // Must follow the order of the entries, since their offsets were summed that way.
    for (const auto& b : blobs) file.insert(file.end(), b.begin(), b.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Buffered data may fail to reach the disk only at close, so that result counts too. fclose
    // stands first so that it runs even after a failed write.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace art
