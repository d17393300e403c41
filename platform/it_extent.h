// How many bytes an Impulse Tracker file's parts take, as its header and
// the headers it points to give them: the song's header and tables, each
// instrument and sample header, each sample's data (compressed ones block
// by block), each pattern and the song message. A file shorter than that
// was cut short; libopenmpt plays such a file without a word, the missing
// parts silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The extent, which may lie past `size`: reading stops at the first part
// that lies beyond the file. Nothing for a file that is not an Impulse
// Tracker module at all (no "IMPM" at its start).
std::optional<uint64_t> itFileExtent(const uint8_t* data, size_t size);
