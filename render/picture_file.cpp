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

std::string mebibytes(uint64_t bytes)
{
    return std::to_string((bytes + (1u << 19)) >> 20) + " MiB";
}

// Huffman-coded JPEG spends at least a bit on every block, which caps what
// a byte of the file can decode to near 1024 bytes (colour, subsampled);
// four times that is no picture, only a header asking for memory that
// libjpeg would leave grey.
constexpr uint64_t MaxJpegBytesPerFileByte = 4096;

// A JPEG frame header: size, components and how many 8 by 8 blocks the
// largest component has.
struct JpegFrame {
    unsigned width = 0, height = 0, components = 0;
    uint64_t blocks = 0;
    bool huffman = true;  // the others are arithmetic-coded
};

JpegFrame jpegFrame(const std::vector<unsigned char>& bytes, size_t at, size_t length, unsigned char marker)
{
    JpegFrame frame;
    frame.height = static_cast<unsigned>(bytes[at + 3]) << 8 | bytes[at + 4];
    frame.width = static_cast<unsigned>(bytes[at + 5]) << 8 | bytes[at + 6];
    frame.huffman = marker < 0xC9;
    if (length < 8) return frame;
    frame.components = bytes[at + 7];
    // Sampling factors, a nibble each; 0 is invalid and taken as 1.
    const size_t count = std::min<size_t>(frame.components, (length - 8) / 3);
    const auto sampling = [&](size_t i, unsigned shift) {
        return std::max(1u, static_cast<unsigned>(bytes[at + 9 + 3 * i] >> shift) & 15u);
    };
    unsigned maxH = 1, maxV = 1;
    for (size_t i = 0; i < count; ++i) {
        maxH = std::max(maxH, sampling(i, 4));
        maxV = std::max(maxV, sampling(i, 0));
    }
    for (size_t i = 0; i < count; ++i) {
        const uint64_t columns = (uint64_t{frame.width} * sampling(i, 4) + maxH - 1) / maxH;
        const uint64_t rows = (uint64_t{frame.height} * sampling(i, 0) + maxV - 1) / maxV;
        frame.blocks = std::max(frame.blocks, (columns + 7) / 8 * ((rows + 7) / 8));
    }
    return frame;
}

// Empty when the frame's pixels can come from a file of `fileBytes`.
std::string jpegFrameProblem(const JpegFrame& frame, size_t fileBytes)
{
    if (frame.width > MaxPictureSide || frame.height > MaxPictureSide)
        return sizeProblem("JPEG", frame.width, frame.height);
    const uint64_t memory = uint64_t{frame.width} * frame.height * std::max(1u, frame.components);
    if (memory > MaxJpegBytesPerFileByte * fileBytes) {
        return "JPEG picture of " + std::to_string(frame.width) + " by " + std::to_string(frame.height) +
               " would take " + mebibytes(memory) + ", far more than its " + std::to_string(fileBytes) +
               "-byte file can fill";
    }
    return {};
}

// Empty when the scans hold a bit for every block, as Huffman coding needs.
std::string jpegDataProblem(const JpegFrame& frame, uint64_t scanBytes)
{
    if (!frame.huffman || scanBytes * 8 >= frame.blocks) return {};
    return "JPEG image data ends before its declared size (" + std::to_string(frame.width) + " by " +
           std::to_string(frame.height) + " needs at least " + std::to_string((frame.blocks + 7) / 8) +
           " bytes of it, the file holds " + std::to_string(scanBytes) + ")";
}

// Every marker segment must lie inside the file, in the scans too: DevIL's
// skip over a segment never ends when the segment runs past the end.
// Entropy-coded data itself libjpeg reads safely, but where it ends early
// libjpeg fills the rest grey without a word, so the data must reach its
// end marker and hold enough for the frame's size.
std::string jpegProblem(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};  // not JPEG: DevIL says so
    size_t at = 2;
    bool scanned = false, inScan = false;
    JpegFrame frame;
    uint64_t scanBytes = 0;
    for (;;) {
        // As libjpeg looks for the next marker: stray bytes (or coded data)
        // up to an FF are skipped, then fill bytes, then a stuffed zero
        // (FF 00) is no marker.
        const size_t from = at;
        while (at < bytes.size() && bytes[at] != 0xFF) ++at;
        if (inScan) scanBytes += at - from;
        while (at < bytes.size() && bytes[at] == 0xFF) ++at;
        if (at >= bytes.size()) {
            return scanned ? "JPEG image data ends before its declared size (the file ends inside it)"
                           : "JPEG file ends before its image data";
        }
        const unsigned char marker = bytes[at++];
        if (marker == 0x00) {
            if (inScan) ++scanBytes;  // a stuffed FF, coded data
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        inScan = false;
        if (marker == 0xD9) return scanned ? jpegDataProblem(frame, scanBytes) : "JPEG file ends before its image data";
        if (at + 2 > bytes.size()) return "JPEG file ends inside a marker";
        const size_t length = static_cast<size_t>(bytes[at]) << 8 | bytes[at + 1];
        if (length < 2) return "JPEG marker with a length below 2";
        if (at + length > bytes.size()) {
            return "JPEG segment at byte " + std::to_string(at - 2) + " runs past the end of the file (" +
                   std::to_string(at + length) + " of " + std::to_string(bytes.size()) + " bytes)";
        }
        if (marker == 0xDA) scanned = inScan = true;  // start of scan
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame && length >= 7) {
            frame = jpegFrame(bytes, at, length, marker);
            const std::string problem = jpegFrameProblem(frame, bytes.size());
            if (!problem.empty()) return problem;
        }
        at += length;
    }
}

// Deflate unpacks a byte to at most 1032.
constexpr uint64_t MaxDeflateRatio = 1032;

// The unpacked image data a PNG header asks for, one filter byte a row:
// no less, interlaced or not.
uint64_t pngImageBytes(uint32_t width, uint32_t height, unsigned depth, unsigned colourType)
{
    const unsigned channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    return uint64_t{height} * (1 + (uint64_t{width} * channels * depth + 7) / 8);
}

// Every chunk up to IEND must lie inside the file: DevIL ignores a short
// read, so libpng takes a chunk length past the end at its word and checks
// up to 2 GiB of stale buffer, seconds for one picture. And the image data
// must be able to unpack to the size the header states.
std::string pngProblem(const std::vector<unsigned char>& bytes)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) return {};  // DevIL says so
    uint64_t needed = 0, imageData = 0;
    uint32_t width = 0, height = 0;
    for (size_t at = 8;;) {
        if (at + 8 > bytes.size()) return "PNG file ends before its IEND chunk";
        const size_t length = static_cast<size_t>(bytes[at]) << 24 | static_cast<size_t>(bytes[at + 1]) << 16 |
                              static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        if (at + 12 + length > bytes.size()) {
            return "PNG chunk at byte " + std::to_string(at) + " runs past the end of the file (" +
                   std::to_string(at + 12 + length) + " of " + std::to_string(bytes.size()) + " bytes)";
        }
        const auto type = bytes.begin() + static_cast<long>(at) + 4;
        if (std::equal(type, type + 4, "IEND")) {
            if (needed <= MaxDeflateRatio * (imageData + 1)) return {};
            return "PNG image data ends before its declared size (" + std::to_string(width) + " by " +
                   std::to_string(height) + " needs " + std::to_string(needed) + " unpacked bytes, more than its " +
                   std::to_string(imageData) + " bytes can hold)";
        }
        if (std::equal(type, type + 4, "IDAT")) imageData += length;
        if (std::equal(type, type + 4, "IHDR") && length >= 8) {
            const auto field = [&](size_t from) {
                return static_cast<uint32_t>(bytes[from]) << 24 | static_cast<uint32_t>(bytes[from + 1]) << 16 |
                       static_cast<uint32_t>(bytes[from + 2]) << 8 | bytes[from + 3];
            };
            width = field(at + 8);
            height = field(at + 12);
            if (width > MaxPictureSide || height > MaxPictureSide) return sizeProblem("PNG", width, height);
            if (length >= 10) needed = pngImageBytes(width, height, bytes[at + 16], bytes[at + 17]);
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
