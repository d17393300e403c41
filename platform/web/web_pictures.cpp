// The DevIL calls the demo makes, answered by stb_image in the web build:
// one bound image at a time, read through the callbacks ilSetRead names,
// top row first as DevIL keeps PNG and JPEG, and ILUT's upload bottom row
// first with linear filtering and repeat wrapping. Depends on stb_image
// (Debian's libstb-dev), DevIL's headers and GL.
#define ILUT_USE_OPENGL
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Pixels are packed 8-bit samples with no row padding, so `pixels` holds width * height * channels
// bytes. The zero defaults stand for a name with nothing loaded.
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels;
};

// Looked up with `operator[]`, so using a name that has no entry, such as the initial 0, creates
// an empty image instead of failing.
std::map<ILuint, Image> images;
ILuint bound = 0;
ILuint nextName = 1;
// Holds one error at a time: a later failure overwrites it, a success leaves it alone, and
// ilGetError clears it.
ILenum lastError = IL_NO_ERROR;

fOpenRProc openFile = nullptr;
fCloseRProc closeFile = nullptr;
fReadProc readFile = nullptr;

ILenum formatOf(int channels)
{
    switch (channels) {
    case 1: return IL_LUMINANCE;
    case 2: return IL_LUMINANCE_ALPHA;
    case 3: return IL_RGB;
    default: return IL_RGBA;
    }
}

// Fills `image` only once stb_image has succeeded, so a failed decode leaves the earlier picture
// in place.
bool decode(const unsigned char* bytes, size_t size, Image& image)
{
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &n)) return false;
    // The last argument asks for the channel count the info call found, so the buffer holds
    // exactly `n` bytes per pixel.
    unsigned char* data = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &n, n);
    if (!data) return false;
    image.width = w, image.height = h, image.channels = n;
    image.pixels.assign(data, data + static_cast<size_t>(w) * h * n);
    stbi_image_free(data);
    return true;
}

// Each failure assigns `lastError` and then yields false through the comma operator.
bool loadFile(const char* name, Image& image)
{
    if (!openFile || !readFile) return lastError = IL_COULD_NOT_OPEN_FILE, false;
    ILHANDLE file = openFile(name);
    if (!file) return lastError = IL_COULD_NOT_OPEN_FILE, false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[1 << 14];
    // An element size of 1 makes `got` a byte count. The file's size is never asked for: 40000
    // bytes arrive as 16384, 16384 and 7232 if the callback fills each chunk, and 0 or less ends
    // the loop.
    for (ILint got; (got = readFile(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    // Closed before decoding, so a picture that fails to decode leaves no handle open.
    if (closeFile) closeFile(file);
    if (!decode(bytes.data(), bytes.size(), image)) return lastError = IL_INVALID_FILE_HEADER, false;
    return true;
}

// Swaps rows in place from the outside in. With height 5, rows 0 and 4 then 1 and 3 change places,
// and row 2 stays.
void flip(Image& image)
{
    const size_t row = static_cast<size_t>(image.width) * image.channels;
    for (int y = 0; y < image.height / 2; ++y)
        std::swap_ranges(image.pixels.begin() + static_cast<long>(y * row),
                         image.pixels.begin() + static_cast<long>((y + 1) * row),
                         image.pixels.begin() + static_cast<long>((image.height - 1 - y) * row));
}

}  // namespace

extern "C" {

void ILAPIENTRY ilInit(void) {}
void ILAPIENTRY iluInit(void) {}
void ILAPIENTRY ilutInit(void) {}
ILboolean ILAPIENTRY ilutRenderer(ILenum) { return IL_TRUE; }

// The end-of-file, getc, seek and tell callbacks are dropped, because loadFile reads straight from
// front to back.
void ILAPIENTRY ilSetRead(fOpenRProc open, fCloseRProc close, fEofProc, fGetcProc, fReadProc read, fSeekRProc,
                          fTellRProc)
{
    openFile = open, closeFile = close, readFile = read;
}

void ILAPIENTRY ilGenImages(ILsizei count, ILuint* names)
{
    // Registers an empty image under each new name; names count up from 1 and deleting one does
    // not give it back.
    for (ILsizei i = 0; i < count; ++i) images[names[i] = nextName++] = Image{};
}
void ILAPIENTRY ilBindImage(ILuint name) { bound = name; }
void ILAPIENTRY ilDeleteImages(ILsizei count, const ILuint* names)
{
    for (ILsizei i = 0; i < count; ++i) images.erase(names[i]);
}

ILenum ILAPIENTRY ilGetError(void)
{
    const ILenum error = lastError;
    lastError = IL_NO_ERROR;
    return error;
}
ILconst_string ILAPIENTRY iluErrorString(ILenum error)
{
    return error == IL_COULD_NOT_OPEN_FILE ? "could not open file" : "not a picture stb_image decodes";
}

ILboolean ILAPIENTRY ilLoadImage(ILconst_string name) { return loadFile(name, images[bound]); }

// The window icon's ICO is no picture stb_image reads; a page has no icon.
ILboolean ILAPIENTRY ilLoadL(ILenum, const void*, ILuint)
{
    lastError = IL_INVALID_FILE_HEADER;
    return IL_FALSE;
}

ILint ILAPIENTRY ilGetInteger(ILenum mode)
{
    const Image& image = images[bound];
    switch (mode) {
    case IL_IMAGE_WIDTH: return image.width;
    case IL_IMAGE_HEIGHT: return image.height;
    case IL_IMAGE_BYTES_PER_PIXEL: return image.channels;
    case IL_IMAGE_FORMAT: return static_cast<ILint>(formatOf(image.channels));
    case IL_IMAGE_TYPE: return IL_UNSIGNED_BYTE;
    case IL_IMAGE_SIZE_OF_DATA: return static_cast<ILint>(image.pixels.size());
    case IL_IMAGE_ORIGIN: return IL_ORIGIN_UPPER_LEFT;
    default: return 0;
    }
}

// Null until a picture is loaded. The pointer goes stale when this image is reloaded, converted to
// another channel count or deleted.
ILubyte* ILAPIENTRY ilGetData(void)
{
    Image& image = images[bound];
    return image.pixels.empty() ? nullptr : image.pixels.data();
}

// Grey is copied into all three colours: a grey-alpha pixel (90, 40) becomes (90, 90, 90, 40) as
// RGBA and (90, 90, 90) as RGB.
ILboolean ILAPIENTRY ilConvertImage(ILenum format, ILenum type)
{
    Image& image = images[bound];
    if (type != IL_UNSIGNED_BYTE || (format != IL_RGBA && format != IL_RGB)) return IL_FALSE;
    const int to = format == IL_RGBA ? 4 : 3;
    if (image.channels == to) return IL_TRUE;
    std::vector<unsigned char> out(static_cast<size_t>(image.width) * image.height * to);
    for (size_t i = 0; i < out.size() / to; ++i) {
        const unsigned char* p = &image.pixels[i * image.channels];
        const bool grey = image.channels < 3;
        out[i * to] = p[0];
        out[i * to + 1] = grey ? p[0] : p[1];
        out[i * to + 2] = grey ? p[0] : p[2];
        // Alpha is the second byte of two channels or the fourth of four; pictures without one
        // become opaque.
        if (to == 4) out[i * to + 3] = image.channels == 2 ? p[1] : image.channels == 4 ? p[3] : 255;
    }
    image.pixels = std::move(out);
    image.channels = to;
    return IL_TRUE;
}

ILboolean ILAPIENTRY iluFlipImage(void)
{
    flip(images[bound]);
    return IL_TRUE;
}

// Works on a local image, so the bound one is untouched. Returns 0 before any texture is created
// if loading fails; otherwise the new texture stays bound.
GLuint ILAPIENTRY ilutGLLoadImage(ILstring name)
{
    Image image;
    if (!loadFile(name, image)) return 0;
    flip(image);
    static const GLenum formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    const GLenum format = formats[image.channels - 1];
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter needs mipmaps, and only level 0 is uploaded, so without this
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Rows are unpadded: a 5-pixel RGB row is 15 bytes, which the default alignment of 4 would
    // step over as 16, skewing the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.width, image.height, 0, format,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    return texture;
}

}  // extern "C"
