// The marker walk of a JPEG file up to its image data, the chunk walk of a
// PNG file to its end. Depends on archive.
#include "render/picture_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "archive/pack_file.h"

namespace {

enum class PictureKind { other, jpeg, png };

// By extension, as DevIL picks its reader.
PictureKind pictureKindOf(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return PictureKind::other;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe") return PictureKind::jpeg;
    return extension == "png" ? PictureKind::png : PictureKind::other;
}

std::vector<unsigned char> contentsOf(PackStream* stream)
{
    std::vector<unsigned char> bytes;
    unsigned char chunk[1 << 14];
    while (const unsigned got = packReadBytes(chunk, sizeof chunk, stream)) bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

// DevIL allocates the pixels a header states before it decodes any: a few
// bytes could ask for gigabytes. Far beyond any picture of the demo.
constexpr unsigned MaxPictureSide = 8192;

std::string sizeProblem(const char* kind, unsigned width, unsigned height)
{
    return std::string(kind) + " picture of " + std::to_string(width) + " by " + std::to_string(height) +
           " is larger than " + std::to_string(MaxPictureSide) + " on a side";
}

// Every marker segment must lie inside the file, in the scans too: DevIL's
// skip over a segment never ends when the segment runs past the end.
// Entropy-coded data itself libjpeg reads safely.
std::string jpegProblem(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};  // not JPEG: DevIL says so
    size_t at = 2;
    bool scanned = false;
    for (;;) {
        // As libjpeg looks for the next marker: stray bytes (or coded data)
        // up to an FF are skipped, then fill bytes, then a stuffed zero
        // (FF 00) is no marker.
        while (at < bytes.size() && bytes[at] != 0xFF) ++at;
        while (at < bytes.size() && bytes[at] == 0xFF) ++at;
        if (at >= bytes.size()) return scanned ? std::string() : "JPEG file ends before its image data";
        const unsigned char marker = bytes[at++];
        if (marker == 0x00) continue;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9) return scanned ? std::string() : "JPEG file ends before its image data";
        if (at + 2 > bytes.size()) return "JPEG file ends inside a marker";
        const size_t length = static_cast<size_t>(bytes[at]) << 8 | bytes[at + 1];
        if (length < 2) return "JPEG marker with a length below 2";
        if (at + length > bytes.size()) {
            return "JPEG segment at byte " + std::to_string(at - 2) + " runs past the end of the file (" +
                   std::to_string(at + length) + " of " + std::to_string(bytes.size()) + " bytes)";
        }
        if (marker == 0xDA) scanned = true;  // start of scan
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7) {
            const unsigned height = static_cast<unsigned>(bytes[at + 3]) << 8 | bytes[at + 4];
            const unsigned width = static_cast<unsigned>(bytes[at + 5]) << 8 | bytes[at + 6];
            if (width > MaxPictureSide || height > MaxPictureSide) return sizeProblem("JPEG", width, height);
        }
        at += length;
    }
}

// Every chunk up to IEND must lie inside the file: DevIL ignores a short
// read, so libpng takes a chunk length past the end at its word and checks
// up to 2 GiB of stale buffer, seconds for one picture.
std::string pngProblem(const std::vector<unsigned char>& bytes)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) return {};  // DevIL says so
    for (size_t at = 8;;) {
        if (at + 8 > bytes.size()) return "PNG file ends before its IEND chunk";
        const size_t length = static_cast<size_t>(bytes[at]) << 24 | static_cast<size_t>(bytes[at + 1]) << 16 |
                              static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        if (at + 12 + length > bytes.size()) {
            return "PNG chunk at byte " + std::to_string(at) + " runs past the end of the file (" +
                   std::to_string(at + 12 + length) + " of " + std::to_string(bytes.size()) + " bytes)";
        }
        const auto type = bytes.begin() + static_cast<long>(at) + 4;
        if (std::equal(type, type + 4, "IEND")) return {};
        if (std::equal(type, type + 4, "IHDR") && length >= 8) {
            const auto field = [&](size_t from) {
                return static_cast<uint32_t>(bytes[from]) << 24 | static_cast<uint32_t>(bytes[from + 1]) << 16 |
                       static_cast<uint32_t>(bytes[from + 2]) << 8 | bytes[from + 3];
            };
            const uint32_t width = field(at + 8), height = field(at + 12);
            if (width > MaxPictureSide || height > MaxPictureSide) return sizeProblem("PNG", width, height);
        }
        at += 12 + length;
    }
}

}  // namespace

std::string pictureFileProblem(const std::string& path)
{
    const PictureKind kind = pictureKindOf(path);
    if (kind == PictureKind::other) return {};
    PackStream* stream = packOpen(path.c_str());
    if (!stream) return {};
    const std::vector<unsigned char> bytes = contentsOf(stream);
    packClose(stream);
    return kind == PictureKind::jpeg ? jpegProblem(bytes) : pngProblem(bytes);
}
