// Debug builds look at the GL error state after each effect's render: an
// error it left gets one line on stderr naming the effect and the error,
// the first time that effect leaves that error. Release builds (NDEBUG)
// compile the check away.
#pragma once

class Effect;

#ifdef NDEBUG
inline void checkEffectGLErrors(const Effect&) {}
#else
void checkEffectGLErrors(const Effect& effect);
#endif
