// Test fixture for the archive tests: a fresh temporary folder as the
// current directory, helpers to write plain files and packs (through the
// pack writer or byte by byte), and stderr capture. Depends on gtest and
// archive/pack_format.h.
#pragma once

#include "archive/pack_file.h"
#include "archive/pack_format.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Bytes that do not repeat with any short period, so a read from the wrong
// offset never matches by accident.
inline Bytes patternBytes(size_t size, unsigned seed)
{
    Bytes out(size);
    uint32_t state = seed * 2654435761u + 1;
    for (unsigned char& byte : out) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 23);
    }
    return out;
}

// An unpacked pack written field by field, for layouts the writer refuses
// to make.
struct RawPack {
    Bytes bytes;

    RawPack& header(uint32_t directoryOffset, uint32_t entryCount)
    {
        static constexpr unsigned char identifier[4] = {'1', '2', '3', 0};
        append(identifier, 4);
        return put32(directoryOffset).put32(entryCount);
    }
    RawPack& put32(uint32_t value)
    {
        unsigned char raw[4];
        packPut32(raw, value);
        append(raw, 4);
        return *this;
    }
    // `field` fills the 56-byte name field from its start; the rest is
    // `fill` (0 gives a terminated name).
    RawPack& entry(const std::string& field, uint32_t offset, uint32_t size, unsigned char fill = 0)
    {
        Bytes name(packNameField, fill);
        std::copy(field.begin(), field.end(), name.begin());
        append(name.data(), name.size());
        return put32(offset).put32(size);
    }
    RawPack& data(const Bytes& more)
    {
        append(more.data(), more.size());
        return *this;
    }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }

    // resize and copy rather than insert, which GCC 12 warns about wrongly.
    void append(const unsigned char* from, size_t count)
    {
        if (count == 0) return;
        size_t at = bytes.size();
        bytes.resize(at + count);
        std::memcpy(&bytes[at], from, count);
    }
};

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/archive-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
    }

    void TearDown() override
    {
        packCloseArchive();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    static void writeFile(const std::string& path, const Bytes& bytes)
    {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }

    static Bytes readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A pack made by the pack writer, gzipped, at `path`.
    static void writePack(const std::string& path, const std::vector<PackMember>& members)
    {
        std::string error;
        Bytes layout = packLayout(members, error);
        ASSERT_FALSE(layout.empty()) << error;
        writeFile(path, packGzip(layout));
    }

    // Everything a stream gives from its position to its end, read in
    // pieces of `chunk` bytes.
    static Bytes readAll(PackStream* stream, unsigned chunk = 4096)
    {
        Bytes out;
        Bytes piece(chunk);
        while (unsigned got = packReadBytes(piece.data(), chunk, stream)) out.insert(out.end(), piece.begin(), piece.begin() + got);
        return out;
    }

    // Contents of the named file as the reader serves it; empty and marked
    // `missing` when packOpen returns null.
    static Bytes contentsOf(const char* name, bool* missing = nullptr)
    {
        PackStream* stream = packOpen(name);
        if (missing) *missing = stream == nullptr;
        if (!stream) return {};
        Bytes out = readAll(stream);
        packClose(stream);
        return out;
    }

    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

// Lines written to stderr while `body` runs.
template <class Body>
std::vector<std::string> stderrLines(Body body)
{
    ::testing::internal::CaptureStderr();
    body();
    std::string text = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
