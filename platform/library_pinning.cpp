// The libraries' lives at the end of the process: every loaded one kept to
// the end, and what the leak check should know of those it cannot free.
// Depends on the dynamic loader (dlopen, dl_iterate_phdr).
#include "platform/library_pinning.h"

#include <dlfcn.h>
#include <link.h>

// Keeps every library loaded so far (the GL driver and what it pulled in)
// for the life of the process: a second window then skips reloading it,
// and the driver's globals stay reachable instead of being reported as
// leaks once it is unloaded.
void pinLoadedLibraries()
{
    static bool pinned = false;
    if (pinned) return;
    pinned = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
// On X11, SDL's video brings up D-Bus (screensaver, input methods) and never
// shuts it down, since another user of the library in the process might
// still need it; D-Bus's own buffers are then reported as leaks at exit.
// Said quietly, so that the program's stderr stays its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
