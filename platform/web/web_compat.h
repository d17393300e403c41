// Included ahead of every file of the web build, with web_gl.h: the two
// library calls of the native build that emscripten's libc and libc++ do
// not have, made of what they do have.
#pragma once

#ifdef __cplusplus
#include <cstring>
#include <type_traits>
#include <version>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept
{
    To to;
    memcpy(&to, &from, sizeof to);
    return to;
}
}  // namespace std
#endif

// A page gets no signals, so their names are never asked for.
inline const char* sigabbrev_np(int) { return nullptr; }
#endif
