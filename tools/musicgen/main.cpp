// musicgen: composes the demo's music and writes it as an Impulse Tracker
// module. Usage: musicgen <output.it>. Depends on composition and it_writer.
#include "tools/itwriter/it_writer.h"
#include "tools/musicgen/composition.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: musicgen <output.it>\n");
        return 2;
    }
    return it::saveModule(music::composeSong(), argv[1]) ? 0 : 1;
}
