// Routes the image library's (DevIL's) file reads through the archive
// reader, so pictures come from "data.pak.gz" when it holds them and from
// disk otherwise. Depends on pack_file.h and DevIL's IL headers (the
// library itself is linked by the executables).
#pragma once

// Calls ilSetRead with the seven adapters below; once, after ilInit.
void installImageReadCallbacks();

// The adapters, in DevIL's calling convention (ILHANDLE is void*,
// ILboolean unsigned char, ILint int, ILuint unsigned).
void* imageReadOpen(const char* name);
void imageReadClose(void* handle);
unsigned char imageReadEof(void* handle);
int imageReadGetc(void* handle);  // 0 to 255, or -1 at the end
int imageReadRead(void* buffer, unsigned size, unsigned count, void* handle);  // bytes read
int imageReadSeek(void* handle, int offset, int origin);  // always 1
int imageReadTell(void* handle);
