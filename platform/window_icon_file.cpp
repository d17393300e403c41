// Depends on DevIL (decoding the pictures), archive/data_file.h and the C
// library.
#include "platform/window_icon_file.h"

#include <IL/il.h>

#include "platform/data_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// An icon directory: 6 bytes (reserved 0, type 1, count), then 16 bytes per
// picture with its byte count at 8 and its offset at 12.
constexpr size_t DirectoryBytes = 6, EntryBytes = 16;
// Far beyond any icon: a larger file is taken for something else.
constexpr long MaxIconBytes = 16 << 20;

uint32_t readLE(const std::vector<uint8_t>& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

// False with the reason (errno's text) when the file cannot be read; a
// missing file gives false and an empty reason. Only a regular file is
// opened: a FIFO in its place would block the window's creation.
bool readIconFile(const char* file, std::vector<uint8_t>& bytes, std::string& reason)
{
    DataFileOpen opened;
    errno = 0;
    std::FILE* in = openDataStream(file, opened);
    if (!in) {
        if (opened == DataFileOpen::notRegular) {
            reason = "is not a regular file";
        } else if (errno != 0 && errno != ENOENT) {
            reason = std::string("cannot be opened (") + std::strerror(errno) + ")";
        }
        return false;
    }
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
    std::rewind(in);
    if (size > MaxIconBytes) {
        reason = "is too large (" + std::to_string(size) + " bytes)";
    } else if (size >= 0) {
        bytes.resize(static_cast<size_t>(size));
        if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) reason = "cannot be read";
    } else {
        reason = "cannot be read";
    }
    std::fclose(in);
    return reason.empty();
}

// The picture DevIL decoded as RGBA rows, top first, whatever origin it
// decoded with.
bool copyDecodedPicture(IconPicture& picture)
{
    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    const ILubyte* data = ilGetData();
    if (!data || width <= 0 || height <= 0) return false;
    const size_t stride = static_cast<size_t>(width) * 4;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(stride * static_cast<size_t>(height));
    const bool bottomFirst = ilGetInteger(IL_IMAGE_ORIGIN) == IL_ORIGIN_LOWER_LEFT;
    for (int y = 0; y < height; ++y) {
        const int source = bottomFirst ? height - 1 - y : y;
        std::memcpy(&picture.rgba[stride * static_cast<size_t>(y)], data + stride * static_cast<size_t>(source), stride);
    }
    return true;
}

// Empty once `picture` holds the icon, else why not.
std::string decodeIcon(const std::vector<uint8_t>& bytes, IconPicture& picture)
{
    std::string problem;
    ilInit();
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (!ilLoadL(IL_ICO, bytes.data(), static_cast<ILuint>(bytes.size())) || !ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE)) {
        char code[48];
        std::snprintf(code, sizeof code, "cannot be decoded (DevIL error 0x%04X)", ilGetError());
        problem = code;
    } else if (!copyDecodedPicture(picture)) {
        problem = "cannot be decoded (no pixels)";
    }
    ilDeleteImages(1, &image);
    while (ilGetError() != IL_NO_ERROR) {
    }
    return problem;
}

// A picture of the directory that DevIL's reader can take without trusting
// sizes the file does not hold: a PNG, or a bitmap whose header gives a
// plausible size and depth and whose pixels and mask fit in its bytes.
bool pictureFits(const std::vector<uint8_t>& bytes, size_t offset, size_t size)
{
    static constexpr uint8_t PngSignature[] = {0x89, 'P', 'N', 'G'};
    if (size >= 4 && std::equal(PngSignature, PngSignature + 4, bytes.begin() + static_cast<std::ptrdiff_t>(offset)))
        return true;
    constexpr size_t HeaderBytes = 40;
    if (size < HeaderBytes || readLE(bytes, offset, 4) != HeaderBytes) return false;
    const int32_t width = static_cast<int32_t>(readLE(bytes, offset + 4, 4));
    const int32_t height = static_cast<int32_t>(readLE(bytes, offset + 8, 4));  // colour and mask rows
    const uint32_t planes = readLE(bytes, offset + 12, 2), depth = readLE(bytes, offset + 14, 2);
    const uint32_t compression = readLE(bytes, offset + 16, 4), coloursUsed = readLE(bytes, offset + 32, 4);
    constexpr int32_t MaxSide = 1024;
    if (width <= 0 || width > MaxSide || height <= 0 || height > 2 * MaxSide || planes != 1) return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return false;
    // Icon bitmaps are uncompressed; the reader sizes the palette by the
    // colours used, so more than the depth allows is a bad header.
    const uint64_t maxColours = depth <= 8 ? uint64_t{1} << depth : 0;
    if (compression != 0 || coloursUsed > maxColours) return false;
    const uint64_t rows = static_cast<uint64_t>(height) / 2 ? static_cast<uint64_t>(height) / 2 : 1;
    const uint64_t colourRow = (static_cast<uint64_t>(width) * depth + 31) / 32 * 4;
    const uint64_t maskRow = (static_cast<uint64_t>(width) + 31) / 32 * 4;
    const uint64_t palette = (coloursUsed ? coloursUsed : maxColours) * 4;
    // 32-bit pictures may leave out their mask; the others need it.
    return HeaderBytes + palette + rows * (colourRow + (depth == 32 ? 0 : maskRow)) <= size;
}

}  // namespace

std::string iconFileProblem(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return "is empty";
    if (bytes.size() < DirectoryBytes || readLE(bytes, 0, 2) != 0 || readLE(bytes, 2, 2) != 1 || readLE(bytes, 4, 2) == 0)
        return "is not an icon file";
    const uint32_t count = readLE(bytes, 4, 2);
    uint64_t extent = DirectoryBytes + static_cast<uint64_t>(count) * EntryBytes;
    if (extent <= bytes.size()) {
        for (uint32_t i = 0; i < count; ++i) {
            const size_t entry = DirectoryBytes + static_cast<size_t>(i) * EntryBytes;
            const uint64_t end = static_cast<uint64_t>(readLE(bytes, entry + 12, 4)) + readLE(bytes, entry + 8, 4);
            extent = std::max(extent, end);
        }
    }
    if (extent > bytes.size())
        return "is cut short (" + std::to_string(bytes.size()) + " of " + std::to_string(extent) + " bytes)";
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = DirectoryBytes + static_cast<size_t>(i) * EntryBytes;
        if (!pictureFits(bytes, readLE(bytes, entry + 12, 4), readLE(bytes, entry + 8, 4)))
            return "holds a picture whose size does not fit its bytes";
    }
    return "";
}

IconRead readIconPicture(const char* file, IconPicture& picture, std::string& problem)
{
    std::vector<uint8_t> bytes;
    problem.clear();
    if (!readIconFile(file, bytes, problem)) return problem.empty() ? IconRead::missing : IconRead::refused;
    problem = iconFileProblem(bytes);
    if (problem.empty()) problem = decodeIcon(bytes, picture);
    return problem.empty() ? IconRead::decoded : IconRead::refused;
}
