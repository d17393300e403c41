// mkpak's commands over the pack layout. Depends on archive/pack_format.h
// and std::filesystem.
#include "tools/mkpak/mkpak_commands.h"

#include "archive/pack_format.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// Implements the build, list and extract commands behind runMkpak, which picks one from the
// argument count and first word. Building collects and sorts files, checks every name, then passes
// the contents through packLayout and packGzip to a temporary file that is renamed into place.
// Listing and extracting share loadPack, whose entries hold offsets into the unpacked data, so
// entryFits must accept an entry before its bytes are touched. extractNameProblem guards both
// directions. Commands return 0 on success and 1 after reporting a failure; 2 means the arguments
// were wrong.
constexpr const char* mkpakUsage =
    "usage: mkpak build OUT.pak.gz DIR [--prefix PREFIX]\n"
    "       mkpak list PAK\n"
    "       mkpak extract PAK DIR\n"
    "\n"
    "build    Packs every regular file under DIR (symbolic links to files are\n"
    "         followed, links to folders are not). A file's name in the pack is\n"
    "         PREFIX followed by its path relative to DIR, with '/' between\n"
    "         folders. PREFIX defaults to \"data/\", so with DIR=build/data the\n"
    "         file build/data/inicio/fondo.png is stored as\n"
    "         \"data/inicio/fondo.png\", the name the demo asks for; give\n"
    "         --prefix \"\" for bare relative names. Entries are sorted by name\n"
    "         (byte order) and the gzip header has no time stamp, so the same\n"
    "         files always give the same bytes. A name longer than 55\n"
    "         characters, or one with a backslash, is an error and nothing is\n"
    "         written. OUT itself is skipped if it lies under DIR.\n"
    "list     Prints the offset, size and name of every entry.\n"
    "extract  Writes every entry to DIR/NAME, creating folders. Names that are\n"
    "         absolute, contain a backslash, or have an empty, \".\" or \"..\"\n"
    "         part would land outside DIR: if any entry has one, nothing is\n"
    "         written. Of entries with the same name the first wins, as when\n"
    "         the demo reads the pack.\n";

// Replaces whatever bytes held. An empty file is a success with no bytes, so callers must look at
// the result and not at the size.
bool readFile(const fs::path& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The target path is not touched until the final rename, so any earlier failure keeps a previous
// pack as it was.
int buildPack(const std::string& out, const std::string& dir, const std::string& prefix, std::ostream& err)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        err << "mkpak: " << dir << ": not a folder\n";
        return 1;
    }
    // Resolved so that different spellings of the same path compare equal in the loop below. The
    // weak form is needed because the output may not exist yet.
    fs::path outPath = fs::weakly_canonical(out, ec);

    std::vector<std::pair<std::string, fs::path>> files;
    fs::recursive_directory_iterator it(dir, ec), end;
    // Each increment overwrites ec, including what the calls in the loop body left there. The
    // check after the loop therefore reports a failure to open or advance the walk, not one about
    // a single file.
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (fs::weakly_canonical(it->path(), ec) == outPath) continue;
        // The prefix is joined as plain text with no separator added: "data/" and a/b.png give
        // "data/a/b.png", while "data" would give "dataa/b.png".
        std::string name = prefix + it->path().lexically_relative(dir).generic_string();
        files.emplace_back(std::move(name), it->path());
    }
    if (ec) {
        err << "mkpak: " << dir << ": " << ec.message() << "\n";
        return 1;
    }
    // Directory order is unspecified, so sorting is what makes the output repeatable. Pairs
    // compare by name first.
    std::sort(files.begin(), files.end());

    // Every bad name is reported before giving up, so the user can correct them all in one go.
    bool ok = true;
    for (const auto& [name, path] : files) {
        std::string problem = packNameProblem(name);
        // The extraction rule is applied to the full name, prefix included. A prefix such as "/x/"
        // or "a//" is thus refused at build time instead of producing a pack that extract would
        // reject.
        if (problem.empty()) problem = extractNameProblem(name);
        if (!problem.empty()) {
            err << "mkpak: " << path.string() << ": " << problem << "\n";
            ok = false;
        }
    }
    if (!ok) return 1;

    std::vector<PackMember> members;
    members.reserve(files.size());
    for (const auto& [name, path] : files) {
        PackMember member{name, {}};
        if (!readFile(path, member.data)) {
            err << "mkpak: " << path.string() << ": cannot read\n";
            return 1;
        }
        members.push_back(std::move(member));
    }

    std::string error;
    std::vector<unsigned char> layout = packLayout(members, error);
    // An empty layout is how failure is recognised here, with the reason in error.
    if (layout.empty()) {
        err << "mkpak: " << error << "\n";
        return 1;
    }
    std::vector<unsigned char> packed = packGzip(layout);
    if (packed.empty()) {
        err << "mkpak: compression failed\n";
        return 1;
    }
    // Written beside the target and renamed, so a failed build leaves no
    // half-written pack under the final name.
    std::string temporary = out + ".tmp";
    if (!packWriteFile(temporary, packed, error)) {
        err << "mkpak: " << temporary << ": " << error << "\n";
        fs::remove(temporary, ec);
        return 1;
    }
    fs::rename(temporary, out, ec);
    if (ec) {
        // The message is printed before the cleanup, because fs::remove reuses ec and would
        // replace the reason for the failed rename.
        err << "mkpak: " << out << ": " << ec.message() << "\n";
        fs::remove(temporary, ec);
        return 1;
    }
    return 0;
}

// Unpacks and parses a pack; false after one line on err.
bool loadPack(const std::string& pak, std::vector<unsigned char>& data, std::vector<PackEntry>& entries,
              std::ostream& err)
{
    std::string error;
    if (!packGunzipFile(pak, data, error)) {
        err << "mkpak: " << pak << ": " << error << "\n";
        return false;
    }
    PackHeader header;
    if (!packParse(data, header, entries, error)) {
        err << "mkpak: " << pak << ": " << error << "\n";
        return false;
    }
    return true;
}

// The offset is widened to 64 bits before the sum. For a 1000-byte pack, offset 4294967280 with
// size 32 gives 4294967312 and is refused, where a 32-bit sum would wrap to 16 and pass. An entry
// ending exactly at the end of the data fits.
bool entryFits(const PackEntry& entry, size_t dataSize)
{
    return uint64_t{entry.dataOffset} + entry.dataSize <= dataSize;
}

// A bad entry does not stop the listing: its line is still printed, the complaint goes to err, and
// the final status becomes 1.
int listPack(const std::string& pak, std::ostream& out, std::ostream& err)
{
    std::vector<unsigned char> data;
    std::vector<PackEntry> entries;
    if (!loadPack(pak, data, entries, err)) return 1;
    int status = 0;
    for (const PackEntry& entry : entries) {
        out << std::setw(10) << entry.dataOffset << ' ' << std::setw(10) << entry.dataSize << "  " << entry.name
            << "\n";
        if (!entryFits(entry, data.size())) {
            err << "mkpak: " << pak << ": \"" << entry.name << "\" runs past the end of the data\n";
            status = 1;
        }
    }
    return status;
}

// Works in two passes. The first checks every name and range and reports all the problems; the
// second writes, and starts only if the first found none.
int extractPack(const std::string& pak, const std::string& dir, std::ostream& err)
{
    std::vector<unsigned char> data;
    std::vector<PackEntry> entries;
    if (!loadPack(pak, data, entries, err)) return 1;

    bool ok = true;
    for (const PackEntry& entry : entries) {
        std::string problem = entry.terminated ? extractNameProblem(entry.name) : "name has no terminator";
        if (!problem.empty()) {
            err << "mkpak: " << pak << ": refusing \"" << entry.name << "\": " << problem << "\n";
            ok = false;
        } else if (!entryFits(entry, data.size())) {
            err << "mkpak: " << pak << ": \"" << entry.name << "\" runs past the end of the data\n";
            ok = false;
        }
    }
    if (!ok) return 1;

    std::error_code ec;
    fs::create_directories(dir, ec);
    // Resolved after the folder is created, so links within dir itself are followed here just as
    // they are in each target below.
    fs::path root = fs::weakly_canonical(dir, ec);
    std::set<std::string> written;
    for (const PackEntry& entry : entries) {
        // insert reports false for a name already seen, which keeps the first entry and skips
        // later duplicates.
        if (!written.insert(entry.name).second) continue;
        fs::path target = fs::weakly_canonical(root / entry.name, ec);
        // A folder inside DIR may be a link to somewhere else.
        auto [mismatch, rest] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
        // Reaching root.end() means every component of root also begins target. Comparing by
        // component matters: /a/outside starts with the text /a/out but is not inside it. Stopping
        // here leaves the entries already written in place.
        if (ec || mismatch != root.end()) {
            err << "mkpak: " << pak << ": refusing \"" << entry.name << "\": it leads outside " << dir << "\n";
            return 1;
        }
        fs::create_directories(target.parent_path(), ec);
        // These iterators stay within data only because the first pass ran entryFits on every
        // entry.
        auto begin = data.begin() + entry.dataOffset;
        std::string error;
        if (ec || !packWriteFile(target.string(), std::vector<unsigned char>(begin, begin + entry.dataSize), error)) {
            err << "mkpak: " << target.string() << ": " << (ec ? ec.message() : error) << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Judges the text of a name alone and never looks at the disk, so links are left to the check in
// extractPack. Returns an empty string when the name is acceptable.
std::string extractNameProblem(const std::string& name)
{
    if (name.empty()) return "empty name";
    // Must be refused because joining a root path with an absolute one discards the root.
    if (name.front() == '/') return "absolute path";
    if (name.find('\\') != std::string::npos) return "backslash in name";
    size_t start = 0;
    // The <= lets the loop see an empty last part. For "a/", start moves to 2, equal to the size,
    // and the empty part is refused; for "a" it moves to 2, past the size of 1, and the loop ends.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return "\"" + part + "\" part in path";
        start = slash + 1;
    }
    return {};
}

// Requested help goes to out with status 0, while the same text after unusable arguments goes to
// err with status 2.
int runMkpak(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        out << mkpakUsage;
        return 0;
    }
    if (args.size() == 2 && args[0] == "list") return listPack(args[1], out, err);
    if (args.size() == 3 && args[0] == "extract") return extractPack(args[1], args[2], err);
    if (args.size() == 3 && args[0] == "build") return buildPack(args[1], args[2], "data/", err);
    // The option is recognised only after both paths. An empty prefix still counts as an argument,
    // so --prefix "" makes five.
    if (args.size() == 5 && args[0] == "build" && args[3] == "--prefix") {
        return buildPack(args[1], args[2], args[4], err);
    }
    err << mkpakUsage;
    return 2;
}
