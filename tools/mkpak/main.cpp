// mkpak: builds, lists and unpacks "data.pak.gz" archives.
// Depends on mkpak_commands.h.
#include "tools/mkpak/mkpak_commands.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return runMkpak(args, std::cout, std::cerr);
}
