// libFuzzer target: "app.ico" read as the window reads it, through the same
// check of its directory and headers, DevIL's ICO reader and the copy into
// RGBA rows; only the hand-over to SDL is left out. Depends on
// window_icon_file (DevIL) only.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "platform/window_icon_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzFolder() + "/app.ico";
    fuzzWriteFile(path, data, size);
    IconPicture picture;
    std::string problem;
    readIconPicture(path.c_str(), picture, problem);
    return 0;
}
