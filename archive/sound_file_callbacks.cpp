// The sound library's file callbacks: the archive reader's functions behind
// thin casts of the handle. Depends on pack_file.h and platform/platform.h.
#include "archive/sound_file_callbacks.h"

#include "archive/pack_file.h"
#include "platform/platform.h"

namespace {

void* soundOpen(const char* name)
{
    return packOpen(name);
}

// Ends the life of a handle from either soundOpen or soundOpenPlain: packClose deletes the stream,
// so the handle must not be used again. Null is ignored.
void soundClose(void* handle)
{
    packClose(static_cast<PackStream*>(handle));
}

int soundRead(void* buffer, int size, void* handle)
{
    // Without this, the cast would turn -1 into 4294967295 and the read could run past the buffer.
    if (size <= 0) return 0;
    return static_cast<int>(packReadBytes(buffer, static_cast<unsigned>(size), static_cast<PackStream*>(handle)));
}

int soundSeek(void* handle, int position, signed char mode)
{
    // Gives 0 even for a null handle or an archive entry's out-of-range target, which lands at the
    // entry's end.
    return packSeek(static_cast<PackStream*>(handle), position, mode);
}

int soundTell(void* handle)
{
    return packTell(static_cast<PackStream*>(handle));
}

const char* soundOrigin(void* handle)
{
    return packStreamOrigin(static_cast<PackStream*>(handle));
}

void* soundOpenPlain(const char* name)
{
    return packOpenPlain(name);
}

bool soundRefused(const char* name)
{
    return packRefused(name);
}

}  // namespace

void installSoundFileCallbacks()
{
    soundSetFileCallbacks(soundOpen, soundClose, soundRead, soundSeek, soundTell);
    soundSetFileOrigin(soundOrigin, soundOpenPlain, soundRefused);
}
