// A strict NAF reader for the tools and tests: rejects anything the demo's
// own reader would read differently or not at all (truncation, unknown
// chunks, material indices out of range, meshes before any selector,
// triangle indices past the vertices). Depends on nafwriter (for the
// model types only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/nafwriter/naf_writer.h"

struct NafParseResult {
    NafModel model;
    size_t selectorCount = 0;  // "mTRL" chunks seen
    std::string error;         // empty on success
};

NafParseResult parseNaf(const std::vector<uint8_t>& bytes);

// Reads the file; a missing or unreadable file is an error in the result.
NafParseResult parseNafFile(const std::string& path);
