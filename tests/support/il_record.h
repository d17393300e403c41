// A recording stand-in for DevIL (IL, ILU, ILUT), linked into the unit tests
// in place of the real libraries: every entry point appends its call to a
// list the test reads, and pictures are served from scripted buffers.
#pragma once

#include <IL/il.h>

#include <cstddef>
#include <string>
#include <vector>

namespace ilrec {

struct Call {
    std::string name;
    std::vector<double> args;  // the numeric arguments, in order
    std::string path;          // the file name of ilLoadImage and ilutGLLoadImage

    // "ilEnable(1536)", "ilutGLLoadImage(data/x.png)".
    std::string text() const;
};

// Forgets the calls, the images, the error stack and every script. The
// lifetime counts survive, so a test can check what happened once per process.
void reset();
const std::vector<Call>& calls();
std::vector<std::string> names();
std::vector<std::string> texts();
size_t count(const std::string& name);
// Every call name since the process started, in order; reset keeps it.
const std::vector<std::string>& lifetimeNames();
size_t lifetimeCount(const std::string& name);

// ilutGLLoadImage (and ilutGLBindTexImage) return these names in turn, 0
// meaning failure; once they run out, names count up from 101 again.
void scriptTextureNames(std::vector<unsigned> names);
// Every load of this file fails and pushes `error` (ilLoadImage and ilutGLLoadImage).
void failPath(const std::string& path, ILenum error = IL_COULD_NOT_OPEN_FILE);
// ilLoadImage(path) gives the bound image this picture: width x height,
// bytesPerPixel 1 (luminance), 3 (RGB) or 4 (RGBA), rows top first as in the
// file. With ilEnable(IL_ORIGIN_SET) and ilOriginFunc(IL_ORIGIN_LOWER_LEFT)
// the rows arrive bottom first, as with the real library. Files without a
// picture fail to load with IL_COULD_NOT_OPEN_FILE.
void setPicture(const std::string& path, int width, int height, int bytesPerPixel,
                std::vector<unsigned char> topRowFirst);
// Pushes an error for ilGetError to return (most recent first).
void pushError(ILenum error);

// The read callbacks last passed to ilSetRead (all null before).
struct ReadCallbacks {
    fOpenRProc open = nullptr;
    fCloseRProc close = nullptr;
    fEofProc eof = nullptr;
    fGetcProc getc = nullptr;
    fReadProc read = nullptr;
    fSeekRProc seek = nullptr;
    fTellRProc tell = nullptr;
};
const ReadCallbacks& readCallbacks();

}  // namespace ilrec
