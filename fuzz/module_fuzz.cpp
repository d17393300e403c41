// libFuzzer target: the music module as the demo loads it, through the
// sound library's file callbacks over the archive reader, from a plain file
// or from a pack (first input byte); a module that loads is asked for its
// length and played for a moment offline. Run with -close_fd_mask=2.
// Depends on platform (libopenmpt) and archive_sound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/pack_file.h"
#include "archive/sound_file_callbacks.h"
#include "fuzz/fuzz_files.h"
#include "platform/music_module.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    installSoundFileCallbacks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string path = fuzzPlaceInput(fuzzSourceOf(data[0]), "data/beq2.it", data + 1, size - 1);
    if (MusicModule* module = musicLoadSong(path.c_str())) {
        musicDurationSeconds(module);
        musicOrderCount(module);
        // The decoding the offline backend does at each frame's swap.
        int16_t out[2 * MusicChunkFrames];
        for (int chunk = 0; chunk < 8; ++chunk) decodeMusicChunk(*module, 44100, out, MusicChunkFrames);
        musicRead(module);
        musicFreeSong(module);
    }
    packCloseArchive();
    return 0;
}
