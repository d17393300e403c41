// The image library's read callbacks over the archive reader. Depends on
// pack_file.h and DevIL's IL header.
#include "archive/library_callbacks.h"

#include "archive/pack_file.h"

#include <IL/il.h>

namespace {

PackStream* streamOf(void* handle)
{
    return static_cast<PackStream*>(handle);
}

// The adapters must match DevIL's own callback types exactly.
[[maybe_unused]] constexpr fOpenRProc checkOpen = imageReadOpen;
[[maybe_unused]] constexpr fCloseRProc checkClose = imageReadClose;
[[maybe_unused]] constexpr fEofProc checkEof = imageReadEof;
[[maybe_unused]] constexpr fGetcProc checkGetc = imageReadGetc;
[[maybe_unused]] constexpr fReadProc checkRead = imageReadRead;
[[maybe_unused]] constexpr fSeekRProc checkSeek = imageReadSeek;
[[maybe_unused]] constexpr fTellRProc checkTell = imageReadTell;

}  // namespace

void* imageReadOpen(const char* name)
{
    return packOpen(name);
}

void imageReadClose(void* handle)
{
    packClose(streamOf(handle));
}

unsigned char imageReadEof(void* handle)
{
    return packEof(streamOf(handle)) ? IL_TRUE : IL_FALSE;
}

int imageReadGetc(void* handle)
{
    unsigned char byte = 0;
    // Unsigned byte first, so 200 comes back as 200 and never collides with
    // the end-of-file value.
    if (packRead(&byte, 1, 1, streamOf(handle)) != 1) return -1;
    return byte;
}

int imageReadRead(void* buffer, unsigned size, unsigned count, void* handle)
{
    return static_cast<int>(packRead(buffer, static_cast<int>(size), static_cast<int>(count), streamOf(handle)));
}

int imageReadSeek(void* handle, int offset, int origin)
{
    packSeek(streamOf(handle), offset, static_cast<signed char>(origin));
    return 1;
}

int imageReadTell(void* handle)
{
    return packTell(streamOf(handle));
}

void installImageReadCallbacks()
{
    ilSetRead(imageReadOpen, imageReadClose, imageReadEof, imageReadGetc, imageReadRead, imageReadSeek,
              imageReadTell);
}
