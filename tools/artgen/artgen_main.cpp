// artgen: writes the demo's pictures and its icon, procedurally and the same
// bytes on every run. Usage: artgen OUTPUT_FOLDER [--mock MOCK_FOLDER], or
// artgen --icons FOLDER for the desktop's icons (FOLDER/NxN/brastelwick.png).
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

// The icon themes' sizes, each drawn afresh rather than scaled from another
// so that the small ones keep clean edges.
bool writeDesktopIcons(const std::filesystem::path& folder)
{
    bool ok = true;
    for (int size : {16, 32, 48, 128, 256}) {
        const std::string side = std::to_string(size);
        const std::filesystem::path file = folder / (side + "x" + side) / "brastelwick.png";
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        ok = savePicture(toBytes(makeIcon(size), 4, false), size, size, Format::PngRgba, file.string()) && ok;
    }
    return ok;
}

}  // namespace art

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--icons") {
        art::startImageLibrary();
        return art::writeDesktopIcons(argv[2]) ? 0 : 1;
    }
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--mock")) {
        std::fprintf(stderr, "usage: artgen OUTPUT_FOLDER [--mock MOCK_FOLDER] | artgen --icons FOLDER\n");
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
