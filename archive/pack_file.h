// The packed archive reader: files by name from one gzip stream,
// "data.pak.gz", with fallback to plain files, through stdio-like calls.
#pragma once

#include <cstdint>

struct PackStream;

int packOpenArchive(const char* path);  // 0 opened, 1 failed
void packCloseArchive();
// Frees the unpacked bytes the reader keeps for quick access once loading is
// over; the archive stays open and a later read unpacks again from the start.
void packDropUnpacked();

// null: neither in the archive nor on disk. An entry the pack lists but
// cannot deliver whole is read from disk when the file is there, with one
// line on stderr saying so.
PackStream* packOpen(const char* name);
void packClose(PackStream* stream);
unsigned packReadBytes(void* buffer, unsigned length, PackStream* stream);  // bytes read
unsigned packRead(void* buffer, int size, int count, PackStream* stream);   // bytes read, not items
int packSeek(PackStream* stream, int offset, signed char origin);  // 0 start, 1 current, 2 end; always 0
int packTell(PackStream* stream);
int packEof(PackStream* stream);  // non-zero at the end
