// A recording stand-in for OpenGL 1.1 and GLU, linked into the unit tests in
// place of libGL: every entry point appends its call to a list the test reads.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace glrec {

struct Call {
    std::string name;
    std::vector<double> args;          // the numeric arguments, in order
    std::vector<double> data;          // values behind a const pointer argument (glLightfv, glVertex3fv, glDrawElements...)
    std::vector<const void*> pointers; // every pointer argument, in order

    // "glEnable(2929)"; data, when present, follows in brackets: "glLightfv(16384, 4611)[1, 2, 3, 1]".
    std::string text() const;
    bool is(const std::string& n, std::initializer_list<double> a) const;
};

void reset();  // forgets the calls and the emulated state
// With recording off, calls keep the emulated state but leave no record,
// and the stand-in allocates nothing for them: for tests that count what
// the code under test allocates. On after every reset.
void setRecording(bool on);
const std::vector<Call>& calls();
std::vector<std::string> names();
std::vector<std::string> texts();
size_t count(const std::string& name);
// Index of the first call named `name` at or after `from`, or -1.
long find(const std::string& name, size_t from = 0);

// Emulated state: glEnable/glDisable are tracked for glIsEnabled; textures
// from glGenTextures are numbered 1, 2, 3... from each reset.
bool isEnabled(unsigned cap);

namespace detail {
Call& record(const char* name, std::initializer_list<double> args);
bool recording();
template <typename T>
void capture(Call& c, const T* values, size_t n)
{
    if (!values || !recording()) return;
    for (size_t i = 0; i < n; ++i) c.data.push_back(static_cast<double>(values[i]));
}
size_t pnameCount(unsigned pname);
}  // namespace detail

}  // namespace glrec
