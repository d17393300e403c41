// The DevIL recording stand-in: the entry points the demo calls, a call list,
// a small image store behind ilGenImages/ilBindImage/ilLoadImage/ilGetData,
// and the error stack. Depends on the DevIL headers only.
#include "tests/support/il_record.h"

#define ILUT_USE_OPENGL
#include <IL/ilu.h>
#include <IL/ilut.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>

namespace ilrec {
namespace {

// One entry of the image store. An image nobody has loaded into is a single black RGB pixel.
// Loads, conversions and flips keep data at width * height * bytesPerPixel bytes with no padding
// between rows; flipRows and ilConvertImage index by that size without checking it.
struct Image {
    int width = 1, height = 1, bytesPerPixel = 3;
    std::vector<unsigned char> data = std::vector<unsigned char>(3, 0);
};

// What a test registers for a path. ilLoadImage copies it into the bound image, so the registered
// picture outlives flips and conversions and can be loaded again.
struct Picture {
    int width, height, bytesPerPixel;
    std::vector<unsigned char> rows;  // top row first
};

constexpr unsigned firstTextureName = 101;

std::vector<Call> recorded;
// Names of the calls made since the program started. reset leaves this list alone, so it still
// shows calls made before a test's own reset.
std::vector<std::string> lifetime;
// Texture names to hand out next, front first; a 0 stands for a failed upload.
std::deque<unsigned> scriptedNames;
unsigned nextTextureName = firstTextureName;
std::map<std::string, ILenum> failingPaths;
std::map<std::string, Picture> pictures;
std::vector<ILenum> errors;
// Keyed by image name. Entry 0 is DevIL's default image, which appears here once something binds
// or reads it.
std::map<ILuint, Image> images;
ILuint currentImage = 0;
ILuint nextImageName = 1;
std::set<ILenum> enabledModes;
// Affects loading only while IL_ORIGIN_SET is among the enabled modes.
ILenum originMode = IL_ORIGIN_UPPER_LEFT;
ReadCallbacks callbacks;

// A null path is stored as an empty string, because constructing a std::string from null is
// undefined.
void record(const char* name, std::initializer_list<double> args, const char* path = nullptr)
{
    recorded.push_back(Call{name, args, path ? path : ""});
    lifetime.emplace_back(name);
}

// Scripted names go first, then the counter takes over: with 7 and 0 scripted after a reset, the
// calls give 7, 0, 101, 102. A scripted name does not advance the counter.
unsigned takeTextureName()
{
    if (scriptedNames.empty()) return nextTextureName++;
    const unsigned name = scriptedNames.front();
    scriptedNames.pop_front();
    // Leaves an error for ilGetError to report, so a caller that asks why it got 0 finds a reason.
    if (name == 0) errors.push_back(IL_COULD_NOT_OPEN_FILE);
    return name;
}

// The entry stays after a failure, so each further load of the path fails too, pushing its error
// again, until reset. A null path is looked up as the empty string.
bool pathFails(const char* path)
{
    auto it = failingPaths.find(path ? path : "");
    if (it == failingPaths.end()) return false;
    errors.push_back(it->second);
    return true;
}

// operator[] creates the default pixel when the name has no entry, so the data and size queries
// work even before an image is generated or bound.
Image& current() { return images[currentImage]; }

template <typename Projection>
std::vector<std::string> project(Projection projection)
{
    std::vector<std::string> out;
    out.reserve(recorded.size());
    for (const Call& c : recorded) out.push_back(projection(c));
    return out;
}

ILenum formatOf(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1: return IL_LUMINANCE;
    case 2: return IL_LUMINANCE_ALPHA;
    case 4: return IL_RGBA;
    default: return IL_RGB;
    }
}

int bytesPerPixelOf(ILenum format)
{
    switch (format) {
    case IL_LUMINANCE: return 1;
    case IL_LUMINANCE_ALPHA: return 2;
    case IL_RGB: return 3;
    case IL_RGBA: return 4;
    default: return 0;
    }
}

// Swaps rows from the outside in, in place. With three rows, 0 and 2 change places and 1 stays;
// with one row or none the loop does not run.
void flipRows(Image& image)
{
    const size_t row = static_cast<size_t>(image.width) * image.bytesPerPixel;
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image.data.begin() + top * row, image.data.begin() + (top + 1) * row,
                         image.data.begin() + bottom * row);
}

}  // namespace

std::string Call::text() const
{
    std::ostringstream out;
    out << name << '(' << path;
    // The comma before the first argument is written only when a path precedes it, giving
    // "ilGenImages(1)" with no stray separator.
    for (size_t i = 0; i < args.size(); ++i) out << (i || !path.empty() ? ", " : "") << args[i];
    out << ')';
    return out.str();
}

// Clears the scripts, the image store and the emulated modes, and starts both name counters again.
// The lifetime list and the read callbacks carry over.
void reset()
{
    recorded.clear();
    scriptedNames.clear();
    nextTextureName = firstTextureName;
    failingPaths.clear();
    pictures.clear();
    errors.clear();
    images.clear();
    currentImage = 0;
    nextImageName = 1;
    enabledModes.clear();
    originMode = IL_ORIGIN_UPPER_LEFT;
}

const std::vector<Call>& calls() { return recorded; }

std::vector<std::string> names() { return project([](const Call& c) { return c.name; }); }

std::vector<std::string> texts() { return project([](const Call& c) { return c.text(); }); }

size_t count(const std::string& name)
{
    return static_cast<size_t>(std::count_if(recorded.begin(), recorded.end(), [&](const Call& c) { return c.name == name; }));
}

const std::vector<std::string>& lifetimeNames() { return lifetime; }

size_t lifetimeCount(const std::string& name) { return static_cast<size_t>(std::count(lifetime.begin(), lifetime.end(), name)); }

// Replaces whatever is left of an earlier script instead of adding to it.
void scriptTextureNames(std::vector<unsigned> names) { scriptedNames.assign(names.begin(), names.end()); }

void failPath(const std::string& path, ILenum error) { failingPaths[path] = error; }

void setPicture(const std::string& path, int width, int height, int bytesPerPixel,
                std::vector<unsigned char> topRowFirst)
{
    // Brings the bytes to the size the other functions rely on: a 2 by 2 RGB picture needs 12, so
    // 3 given bytes gain 9 zeros, and surplus bytes are cut off.
    topRowFirst.resize(static_cast<size_t>(width) * height * bytesPerPixel);
    pictures[path] = Picture{width, height, bytesPerPixel, std::move(topRowFirst)};
}

void pushError(ILenum error) { errors.push_back(error); }

const ReadCallbacks& readCallbacks() { return callbacks; }

}  // namespace ilrec

using namespace ilrec;

extern "C" {

void ILAPIENTRY ilInit() { record("ilInit", {}); }
void ILAPIENTRY iluInit() { record("iluInit", {}); }
void ILAPIENTRY ilutInit() { record("ilutInit", {}); }

ILboolean ILAPIENTRY ilutRenderer(ILenum renderer)
{
    record("ilutRenderer", {static_cast<double>(renderer)});
    return IL_TRUE;
}

void ILAPIENTRY ilSetRead(fOpenRProc open, fCloseRProc close, fEofProc eof, fGetcProc getc, fReadProc read,
                          fSeekRProc seek, fTellRProc tell)
{
    record("ilSetRead", {});
    // Kept so that a test can fetch the installed functions through readCallbacks and call them
    // itself.
    callbacks = ReadCallbacks{open, close, eof, getc, read, seek, tell};
}

void ILAPIENTRY ilResetRead()
{
    record("ilResetRead", {});
    callbacks = ReadCallbacks{};
}

GLuint ILAPIENTRY ilutGLLoadImage(ILstring fileName)
{
    record("ilutGLLoadImage", {}, fileName);
    // Checked before a name is taken, so a path set to fail does not use up a scripted texture
    // name.
    if (pathFails(fileName)) return 0;
    return takeTextureName();
}

GLuint ILAPIENTRY ilutGLBindTexImage()
{
    record("ilutGLBindTexImage", {});
    // The bound image is not looked at; a scripted 0 is the way to make this upload fail.
    return takeTextureName();
}

GLuint ILAPIENTRY ilutGLBindMipmaps()
{
    record("ilutGLBindMipmaps", {});
    return takeTextureName();
}

ILboolean ILAPIENTRY ilutGLTexImage(GLuint level)
{
    record("ilutGLTexImage", {static_cast<double>(level)});
    return IL_TRUE;
}

ILenum ILAPIENTRY ilGetError()
{
    record("ilGetError", {});
    if (errors.empty()) return IL_NO_ERROR;
    // The newest error comes out first: after pushing A and then B, calls return B, A and then
    // IL_NO_ERROR. Each call removes one, so a loop that reads until IL_NO_ERROR ends.
    const ILenum error = errors.back();
    errors.pop_back();
    return error;
}

ILconst_string ILAPIENTRY iluErrorString(ILenum error)
{
    record("iluErrorString", {static_cast<double>(error)});
    switch (error) {
    case IL_NO_ERROR: return "no error";
    case IL_COULD_NOT_OPEN_FILE: return "could not open file";
    case IL_INVALID_FILE_HEADER: return "invalid file header";
    case IL_ILLEGAL_FILE_VALUE: return "illegal file value";
    case IL_INVALID_CONVERSION: return "invalid conversion";
    case IL_OUT_OF_MEMORY: return "out of memory";
    default: return "unknown error";
    }
}

ILboolean ILAPIENTRY ilEnable(ILenum mode)
{
    record("ilEnable", {static_cast<double>(mode)});
    enabledModes.insert(mode);
    return IL_TRUE;
}

ILboolean ILAPIENTRY ilDisable(ILenum mode)
{
    record("ilDisable", {static_cast<double>(mode)});
    enabledModes.erase(mode);
    return IL_TRUE;
}

ILboolean ILAPIENTRY ilIsEnabled(ILenum mode)
{
    record("ilIsEnabled", {static_cast<double>(mode)});
    return enabledModes.count(mode) ? IL_TRUE : IL_FALSE;
}

ILboolean ILAPIENTRY ilutEnable(ILenum mode)
{
    record("ilutEnable", {static_cast<double>(mode)});
    return IL_TRUE;
}

ILboolean ILAPIENTRY ilutDisable(ILenum mode)
{
    record("ilutDisable", {static_cast<double>(mode)});
    return IL_TRUE;
}

ILboolean ILAPIENTRY ilOriginFunc(ILenum mode)
{
    record("ilOriginFunc", {static_cast<double>(mode)});
    // A rejected mode leaves the earlier origin in force.
    if (mode != IL_ORIGIN_LOWER_LEFT && mode != IL_ORIGIN_UPPER_LEFT) {
        errors.push_back(IL_INVALID_PARAM);
        return IL_FALSE;
    }
    originMode = mode;
    return IL_TRUE;
}

void ILAPIENTRY ilGenImages(ILsizei num, ILuint* out)
{
    record("ilGenImages", {static_cast<double>(num)});
    // A null out uses up no names. The counter does not go back on deletion, so a deleted name is
    // not handed out again before reset.
    for (ILsizei i = 0; out && i < num; ++i) {
        out[i] = nextImageName++;
        images[out[i]] = Image{};
    }
}

void ILAPIENTRY ilBindImage(ILuint image)
{
    record("ilBindImage", {static_cast<double>(image)});
    currentImage = image;
    images.try_emplace(image);  // like DevIL, binding an unused name creates it
}

ILboolean ILAPIENTRY ilIsImage(ILuint image)
{
    record("ilIsImage", {static_cast<double>(image)});
    // Name 0 is reported as no image even when the store holds the default image under it.
    return image != 0 && images.count(image) ? IL_TRUE : IL_FALSE;
}

void ILAPIENTRY ilDeleteImages(ILsizei num, const ILuint* list)
{
    record("ilDeleteImages", {static_cast<double>(num)});
    // The names join the arguments after the count, so deleting images 5 and 6 reads
    // "ilDeleteImages(2, 5, 6)". The reference stays valid because nothing is recorded inside the
    // loop.
    Call& call = recorded.back();
    for (ILsizei i = 0; list && i < num; ++i) {
        call.args.push_back(list[i]);
        if (list[i] == 0) continue;  // the default image stays
        images.erase(list[i]);
        // Deleting the bound image falls back to the default one, so later calls do not bring the
        // deleted name back through current().
        if (currentImage == list[i]) currentImage = 0;
    }
}

ILboolean ILAPIENTRY ilLoadImage(ILconst_string fileName)
{
    record("ilLoadImage", {}, fileName);
    // A path set to fail does so even if it also has a picture, and a path with neither fails as a
    // missing file. Both leave the bound image as it was.
    if (pathFails(fileName)) return IL_FALSE;
    auto it = pictures.find(fileName ? fileName : "");
    if (it == pictures.end()) {
        errors.push_back(IL_COULD_NOT_OPEN_FILE);
        return IL_FALSE;
    }
    Image& image = current();
    image = Image{it->second.width, it->second.height, it->second.bytesPerPixel, it->second.rows};
    // Pictures are registered top row first, so a lower-left origin needs the rows turned over. It
    // takes both the enabled IL_ORIGIN_SET and the mode: ilOriginFunc alone changes nothing here.
    if (enabledModes.count(IL_ORIGIN_SET) && originMode == IL_ORIGIN_LOWER_LEFT) flipRows(image);
    return IL_TRUE;
}

// Typed loads (the window icon) are served like ilLoadImage.
ILboolean ILAPIENTRY ilLoad(ILenum type, ILconst_string fileName)
{
    (void)type;
    // The call is listed as "ilLoadImage", with no trace of the type; a test counting "ilLoad"
    // finds none.
    return ilLoadImage(fileName);
}

// Loads from memory (the window icon's) hold no scripted picture: they fail
// as on bytes DevIL cannot read.
ILboolean ILAPIENTRY ilLoadL(ILenum type, const void*, ILuint size)
{
    record("ilLoadL", {static_cast<double>(type), static_cast<double>(size)});
    // The bound image keeps its contents; only the error stack and the call list change.
    errors.push_back(IL_INVALID_FILE_HEADER);
    return IL_FALSE;
}

ILubyte* ILAPIENTRY ilGetData()
{
    record("ilGetData", {});
    Image& image = current();
    // Points into the store, so a later load, conversion or deletion of this image invalidates it.
    // An image of no bytes, such as one of zero width, gives null.
    return image.data.empty() ? nullptr : image.data.data();
}

ILint ILAPIENTRY ilGetInteger(ILenum mode)
{
    record("ilGetInteger", {static_cast<double>(mode)});
    const Image& image = current();
    switch (mode) {
    case IL_IMAGE_WIDTH: return image.width;
    case IL_IMAGE_HEIGHT: return image.height;
    case IL_IMAGE_DEPTH: return 1;
    case IL_IMAGE_BYTES_PER_PIXEL: return image.bytesPerPixel;
    case IL_IMAGE_BITS_PER_PIXEL: return image.bytesPerPixel * 8;
    case IL_IMAGE_FORMAT: return static_cast<ILint>(formatOf(image.bytesPerPixel));
    case IL_IMAGE_TYPE: return IL_UNSIGNED_BYTE;
    case IL_IMAGE_SIZE_OF_DATA: return static_cast<ILint>(image.data.size());
    // Answers with the mode last set by ilOriginFunc, not with something stored for each image.
    case IL_IMAGE_ORIGIN: return static_cast<ILint>(originMode);
    case IL_CUR_IMAGE: return static_cast<ILint>(currentImage);
    default: return 0;
    }
}

ILboolean ILAPIENTRY ilConvertImage(ILenum destFormat, ILenum destType)
{
    record("ilConvertImage", {static_cast<double>(destFormat), static_cast<double>(destType)});
    const int to = bytesPerPixelOf(destFormat);
    // bytesPerPixelOf gives 0 for a format it does not list, so only the four listed formats with
    // byte channels convert; anything else pushes an error and leaves the image untouched.
    if (to == 0 || destType != IL_UNSIGNED_BYTE) {
        errors.push_back(IL_INVALID_CONVERSION);
        return IL_FALSE;
    }
    Image& image = current();
    const int from = image.bytesPerPixel;
    if (from == to) return IL_TRUE;
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    // Built in a separate buffer because the pixel size changes; writing in place while widening
    // would overwrite pixels not yet read.
    std::vector<unsigned char> out(pixels * to);
    for (size_t p = 0; p < pixels; ++p) {
        const unsigned char* src = &image.data[p * from];
        const bool colour = from >= 3;
        // Colour becomes grey by the plain mean of its channels, rounded down: 10, 20, 61 sums to
        // 91 and gives 30. A grey source is taken as it is.
        const unsigned char grey = colour ? static_cast<unsigned char>((src[0] + src[1] + src[2]) / 3) : src[0];
        // Two- and four-byte pixels carry alpha in their last byte; the others count as opaque.
        const unsigned char alpha = from == 2 || from == 4 ? src[from - 1] : 255;
        unsigned char* dst = &out[p * to];
        if (to >= 3) {
            // Grey sources repeat their one value in all three channels, so grey 30 with alpha 128
            // becomes 30, 30, 30, 128 in RGBA.
            for (int c = 0; c < 3; ++c) dst[c] = colour ? src[c] : grey;
        } else {
            dst[0] = grey;
        }
        if (to == 2 || to == 4) dst[to - 1] = alpha;
    }
    // Pixel size and data change together, keeping the size rule that flipRows depends on.
    image.bytesPerPixel = to;
    image.data = std::move(out);
    return IL_TRUE;
}

ILboolean ILAPIENTRY iluFlipImage()
{
    record("iluFlipImage", {});
    // Turns the rows whatever the origin mode is, so a picture already flipped on loading returns
    // to top row first.
    flipRows(current());
    return IL_TRUE;
}

}  // extern "C"
