// artgen: writes the demo's pictures and its icon, procedurally and the same
// bytes on every run. Usage: artgen OUTPUT_FOLDER [--mock MOCK_FOLDER]
// Depends on the picture lists (pictures.h), DevIL and FreeType.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "font.h"
#include "pictures.h"

namespace art {

std::vector<Picture> allPictures()
{
    std::vector<Picture> list;
    addLoaderAndTitlePictures(list);
    addTunnelPictures(list);
    addBoyPictures(list);
    addCreditsPictures(list);
    addDeadlinePictures(list);
    addRoomPictures(list);
    addFinalePictures(list);
    return list;
}

}  // namespace art

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--mock")) {
        std::fprintf(stderr, "usage: artgen OUTPUT_FOLDER [--mock MOCK_FOLDER]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    art::requireFonts();
    art::startImageLibrary();
    std::vector<art::Picture> list = art::allPictures();

    bool ok = true;
    for (const art::Picture& p : list) {
        art::Canvas c = p.make();
        int channels = p.format == art::Format::PngRgba ? 4 : 3;
        std::filesystem::path file = out / p.path;
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        ok = art::savePicture(art::toBytes(c, channels, p.dither), c.width(), c.height(), p.format, file.string()) && ok;
    }
    ok = art::saveIcon({art::makeIcon(48), art::makeIcon(32)}, (out / "app.ico").string()) && ok;
    if (ok && argc == 4) art::writeMockLayouts(argv[3]);
    return ok ? 0 : 1;
}
