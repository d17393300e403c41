// The floor layer's tape: each GL call as an operation number, its
// arguments in one word each and the data behind its pointers copied after
// them, cut into frames at the program's swaps. Written by the generated
// entry points (floor_entry_points.cpp) and floor_layer.cpp; needs only the
// GL headers.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "floor_entry_points.h"

namespace floor_layer {

using Word = unsigned long;
static_assert(sizeof(Word) == 8, "a word holds any argument");
constexpr Word NoData = ~Word(0);

// The layer's own operations, after the GL entry points.
enum HandOp : unsigned { Op_Swap = OpCount, Op_ArrayPointer };

extern bool recordingOn;
inline bool recording() { return recordingOn; }
// Inside a glBegin under an empty scissor, which rasterises nothing: the
// skipped frames before the stretch's scene draw so (see raster_cut.h).
extern bool unseenPrimitive;
inline bool unseen() { return unseenPrimitive; }

// One call on the tape; the record is closed when this goes out of scope.
class Record {
public:
    Record(unsigned op, unsigned slots);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    template <typename T>
    void value(unsigned slot, T v)
    {
        static_assert(sizeof(T) <= sizeof(Word));
        Word w = 0;
        std::memcpy(&w, &v, sizeof v);
        words_[at_ + 1 + slot] = w;
    }
    void data(unsigned slot, const void* p, size_t bytes);

private:
    std::vector<Word>& words_;
    size_t at_;
    unsigned op_;
};

template <typename T>
T valueAt(const Word* s, unsigned slot)
{
    T v;
    std::memcpy(&v, s + slot, sizeof v);
    return v;
}

// The copy of the data behind the pointer in slot, null for a null pointer.
inline const void* dataAt(const Word* s, unsigned slot)
{
    return s[slot] == NoData ? nullptr : s + s[slot] + 1;
}

// Where the replay's reissued queries write their results.
void* scratch();
// New names into scratch memory, then compared with the program's.
GLuint* generated(const Word* s, unsigned slot, GLsizei n);
void checkGenerated(const Word* s, unsigned slot, GLsizei n);

size_t imageBytes(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type);
size_t typeBytes(GLenum type);
size_t pnameCount(GLenum pname);
// A call whose data the tape cannot hold: the replay will lack it.
void unsupported(unsigned op);
void replayHand(unsigned op, const Word* s);

}  // namespace floor_layer
