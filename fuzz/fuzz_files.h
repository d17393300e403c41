// Fuzz inputs as the demo's files: a scratch folder in memory when the
// system has one, plain files written there, and packs built around an
// input so that it is read through the archive exactly as the demo reads
// data.pak.gz. Depends on zlib (crc32) and archive/pack_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Absolute path of a fresh folder, made once per process and removed at exit.
const std::string& fuzzFolder();

void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size);

// A pack holding `data` under `name`, written to `path` as a gzip stream of
// stored blocks: cheap to make for every input, and unpacked by the same
// zlib code as a compressed one.
void fuzzWritePack(const std::string& path, const std::string& name, const uint8_t* data, size_t size);

// One input byte that picks where a file comes from.
enum class FuzzSource { plainFile, pack };
inline FuzzSource fuzzSourceOf(uint8_t byte) { return byte & 1 ? FuzzSource::pack : FuzzSource::plainFile; }

// Writes the input as `name` ("data/x.png") in the scratch folder, as a
// plain file or as the one entry of a pack that is then opened as the
// archive; returns the absolute name to open it by. libFuzzer keeps its own
// paths relative, so the targets never change directory. Call
// packCloseArchive afterwards.
std::string fuzzPlaceInput(FuzzSource source, const std::string& name, const uint8_t* data, size_t size);
