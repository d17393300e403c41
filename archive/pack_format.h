// The layout of "data.pak.gz" and the code that writes and unpacks it whole:
// a 12-byte header, a directory of 64-byte entries and the data blocks, all
// in one gzip stream. Used by the pack builder (tools/mkpak) and the tests;
// the demo itself reads packs with pack_file.h. Depends on zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t packHeaderSize = 12;
constexpr size_t packEntrySize = 64;
constexpr size_t packNameField = 56;      // name bytes including the terminator
constexpr size_t packMaxNameLength = 55;  // longest name that still gets its NUL

// Little-endian 32-bit fields, as stored in the pack.
uint32_t packGet32(const unsigned char* bytes);
void packPut32(unsigned char* bytes, uint32_t value);

struct PackHeader {
    unsigned char identifier[4] = {'B', 'W', 'P', '1'};  // never checked by the reader
    uint32_t directoryOffset = 0;
    uint32_t entryCount = 0;
};

struct PackEntry {
    std::string name;  // up to the first NUL of the 56-byte field
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    bool terminated = true;  // false: the field held 56 bytes and no NUL
};

// A file to be stored: its name in the pack and its bytes.
struct PackMember {
    std::string name;
    std::vector<unsigned char> data;
};

// Empty when `name` can be stored, else why not (too long, empty, holds a
// NUL). Names are stored exactly as the program asks for them.
std::string packNameProblem(const std::string& name);

// The unpacked stream: header, directory, then the data blocks in the order
// given. Directory first, so an open finds its entry without unpacking the
// data before it. Fails (empty result, reason in `error`) on a bad name or a
// stream past 4 GiB.
std::vector<unsigned char> packLayout(const std::vector<PackMember>& members, std::string& error);

// One gzip member of `data`, with mtime 0 and no file name in its header:
// the same input always gives the same bytes. Stretches that deflate cannot
// shrink (pictures) are stored, the rest is compressed at the highest level.
std::vector<unsigned char> packGzip(const std::vector<unsigned char>& data);

// The whole unpacked stream of a gzip file. False with a reason in `error`
// when the file cannot be opened, is not gzip, or is corrupt or truncated;
// `data` then holds what could be unpacked.
bool packGunzipFile(const std::string& path, std::vector<unsigned char>& data, std::string& error);

// Header and directory of an unpacked stream. False with a reason when the
// header or the directory runs past the end; `entries` holds those read.
bool packParse(const std::vector<unsigned char>& data, PackHeader& header, std::vector<PackEntry>& entries,
               std::string& error);

bool packWriteFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);
