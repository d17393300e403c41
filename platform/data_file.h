// Opening a file that is read as data (the pack, a picture, the module, the
// icon) without ever blocking: only a regular file is opened, so a FIFO, a
// device, a socket or a folder in its place can neither hang the load nor
// be taken for an empty or broken file. Depends on the C library only.
#pragma once

#include <cstdio>

enum class DataFileOpen { opened, missing, notRegular };

// A descriptor open for reading, positioned at the start, or -1: `missing`
// when nothing of that name can be opened, `notRegular` when something is
// there that is no regular file.
int openDataFile(const char* name, DataFileOpen& result);

// The same as a stdio stream ("rb"), or null.
std::FILE* openDataStream(const char* name, DataFileOpen& result);
