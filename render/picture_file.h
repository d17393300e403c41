// A look at a picture file before DevIL reads it, for the damage DevIL
// cannot survive: its JPEG source never tells libjpeg that the data has
// ended, so a marker segment that runs past the end of the file makes the
// load loop for ever; its PNG reads ignore a short read, so a chunk that
// runs past the end costs seconds; and it allocates whatever size a header
// states. Read through the archive, like DevIL's own reads.
// Depends on archive (pack_file.h).
#pragma once

#include <string>

// Empty when DevIL may read `path`, else what is wrong with it. Only JPEG
// and PNG files (by the extension DevIL goes by) are looked into; a file
// that cannot be opened is left for DevIL to report.
std::string pictureFileProblem(const std::string& path);
