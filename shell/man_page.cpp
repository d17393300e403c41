// Writes brastelwick(6) from the option and key tables, at build time, so
// that the page says what --help says.
#include <cstdio>

#include "shell/option_table.h"

int main()
{
    std::fputs(manPageText(BRASTELWICK_VERSION).c_str(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
