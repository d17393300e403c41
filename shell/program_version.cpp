// Part of the program itself, not of shell_core: it calls zlib and DevIL
// for their versions, and the unit tests link stand-ins for DevIL.
#include "shell/program_version.h"

#include <IL/il.h>
#include <zlib.h>

#include "platform/platform_versions.h"

namespace {

// DevIL reports 178 for 1.7.8.
std::string devilVersionText()
{
    const int number = ilGetInteger(IL_VERSION_NUM);
    return std::to_string(number / 100) + "." + std::to_string(number / 10 % 10) + "." + std::to_string(number % 10);
}

}  // namespace

std::string versionText()
{
    std::string why;
    const std::string renderer = glRendererText(why);
    return std::string("brastelwick " BRASTELWICK_VERSION "\n") +
           "SDL2 " + sdlVersionText() + "\n" +
           "libopenmpt " + openmptVersionText() + "\n" +
           "zlib " + zlibVersion() + "\n" +
           "DevIL " + devilVersionText() + "\n" +
           "GL renderer: " + (renderer.empty() ? "none (" + why + ")" : renderer) + "\n";
}
