// Libraries kept loaded for the life of the process.
#pragma once

// Keeps every library loaded so far (the GL driver among them) loaded for
// the life of the process; call it once a GL context exists.
void pinLoadedLibraries();
