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
#include "platform/music.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    soundUseOfflineOutput(true);
    if (!soundInit(44100, 64, 2)) std::abort();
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
        if (musicPlaySong(module)) {
            int16_t out[2 * 512];
            soundRenderOffline(out, 512);
            musicGetOrder(module);
            musicGetRow(module);
            musicStopSong(module);
        }
        musicFreeSong(module);
    }
    packCloseArchive();
    return 0;
}
