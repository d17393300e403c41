// The packed archive reader: files by name from one gzip stream,
// "data.pak.gz", with fallback to plain files, through stdio-like calls.
#pragma once

#include <cstdint>

struct PackStream;

// The most a pack may unpack to, far above the demo's own data: no entry,
// and no directory, may lie past it, and unpacking stops there, so that a
// few bytes of gzip claiming gigabytes cost no more than this.
constexpr uint64_t packMostUnpacked = uint64_t{512} << 20;

// 0 opened, 1 failed. Something that is no regular file gets one line and
// is taken as missing.
int packOpenArchive(const char* path);
// A damaged gzip stream is said in one line, with the count of entries read
// from disk instead, when loading is over (packDropUnpacked) or at the close.
void packCloseArchive();
// Frees the unpacked bytes the reader keeps for quick access once loading is
// over; the archive stays open and a later read unpacks again from the start.
void packDropUnpacked();

// null: neither in the archive nor on disk. An entry the pack lists but
// cannot deliver whole is read from disk when the file is there. A plain
// file is only read when it is a regular file; anything else in its place
// gets one line on stderr and is taken as missing.
PackStream* packOpen(const char* name);
// The plain file `name` even where the archive holds that name, for a file
// whose packed copy turned out damaged; null when there is none.
PackStream* packOpenPlain(const char* name);
// Where a stream reads from, for messages: the pack's path for an entry of
// the archive, null for a plain file.
const char* packStreamOrigin(const PackStream* stream);
// Whether packOpen has refused `name` and said why (no regular file, or an
// entry past what a pack may hold with no plain copy), so that a caller
// need not report it missing as well.
bool packRefused(const char* name);
void packClose(PackStream* stream);
unsigned packReadBytes(void* buffer, unsigned length, PackStream* stream);  // bytes read
unsigned packRead(void* buffer, int size, int count, PackStream* stream);   // bytes read, not items
int packSeek(PackStream* stream, int offset, signed char origin);  // 0 start, 1 current, 2 end; always 0
int packTell(PackStream* stream);
int packEof(PackStream* stream);  // non-zero at the end
