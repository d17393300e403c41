// Depends on the stretch planner and renderer of capture_jobs, the join,
// zlib (the digests), POSIX fork and wait, and std::filesystem.
#include "shell/stretch_farm.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "effects/scene_list.h"
#include "platform/offline/capture_join.h"
#include "shell/capture_jobs.h"
#include "shell/demo_data.h"

namespace fs = std::filesystem;

namespace {

// The picture a run draws without --size.
constexpr int PictureWidth = 800, PictureHeight = 600;

// Two checksums side by side: no defence against a forger, only against
// an honest mix-up of nodes or data sets, which is all a runner needs.
class Digest {
public:
    // Both sums run on from call to call, so pieces added one after another give the same digest
    // as their concatenation. Nothing marks where one piece ends; a caller to whom that matters
    // has to add a separator of its own, as dataDigest does after each name.
    void add(const std::string& bytes)
    {
        const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
        crc_ = crc32(crc_, p, static_cast<uInt>(bytes.size()));
        adler_ = adler32(adler_, p, static_cast<uInt>(bytes.size()));
    }
    // Reads the whole file into memory and adds its bytes, not its name. False when the file could
    // not be opened or read; one that did not open adds nothing and leaves the digest as it was.
    bool addFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        add(std::string(std::istreambuf_iterator<char>(in), {}));
        return in.is_open() && !in.bad();
    }
    std::string text() const
    {
        // Two 32-bit sums of eight hex digits each, and the closing null.
        char out[17];
        std::snprintf(out, sizeof out, "%08lx%08lx", crc_, adler_);
        return out;
    }

private:
    // zlib's own starting values: 0 for the CRC, 1 for Adler-32.
    uLong crc_ = crc32(0, nullptr, 0), adler_ = adler32(0, nullptr, 0);
};

std::string positionText(bool has, SongPosition p)
{
    // An open end becomes the empty string, which manifestText writes as "start" or "end" and the
    // plan prints as null or in words.
    return has ? positionText(p) : "";
}

// The first frame shown at or after `seconds` into the song, numbered as
// the capture numbers them: after the loading screen's frames (its first,
// then one a scene) and the second it stays up, skipped or not.
uint64_t frameAt(double seconds, int fps)
{
    // One frame, one for each of the seven scenes, and a second's worth: at 30 frames a second, 1
    // + 7 + 30 = 38.
    const uint64_t leadIn = 1 + SceneCount + static_cast<uint64_t>(fps);
    // Rounded up to the first frame not before the moment: 2.5 s at 30 is 75, so frame 113. The
    // tiny subtraction keeps a product that rounding left just above a whole number from moving on
    // a frame, and the floor of 0 keeps a negative value out of the unsigned cast.
    return leadIn + static_cast<uint64_t>(std::max(0.0, std::ceil(seconds * fps - 1e-9)));
}

// The sample frames in a capture's audio.wav, as WavWriter writes its header.
uint64_t wavSamples(const fs::path& path)
{
    std::error_code code;
    const uintmax_t size = fs::file_size(path, code);
    // 44 bytes of header, then four bytes a sample frame: a file of 444 bytes holds 100. A missing
    // file or one shorter than its header counts as 0, which checkManifests then compares with the
    // manifest like any other count.
    return code || size < 44 ? 0 : (size - 44) / 4;
}

// The fixed frames a fingerprint renders: two of a scene that draws a
// surface, textures and text, skipped to as any stretch is.
DemoOptions fingerprintRun()
{
    DemoOptions o;
    o.musicRequired = true;
    o.hasFrom = o.hasUntil = true;
    // Order 4 is where SceneStartOrders has BoySurfaceScene take over, so the stretch begins on a
    // scene change.
    o.from = {4, 0};
    o.until = {4, 2};
    return o;
}
// Separate from the run's own --fps, so that fingerprints compare whatever rate the stretches are
// rendered at.
constexpr int FingerprintFps = 10;

// The fingerprint, rendered by a child so that this process can still run
// the demo itself; empty (said on stderr) when it could not be rendered.
std::string fingerprint(const std::function<int(const DemoOptions&)>& run)
{
    std::error_code noTemp;
    // Without a temporary folder the first part is empty, and the template is then relative to the
    // current folder.
    std::string made = (fs::temp_directory_path(noTemp) / "brastelwick-fingerprint-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so this points into the string, which
    // must stay unchanged while the pointer is used.
    char* folder = made.data();
    if (!mkdtemp(folder)) {
        std::perror("brastelwick: cannot make a folder for the fingerprint");
        return "";
    }
    // Output still buffered at the fork would be in both processes and be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The scenes' chatter on stdout would break into the digest printed there.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        // Fresh settings rather than the caller's, which are not passed in: the fingerprint must
        // not vary with the size or the outputs asked of the real run.
        OfflineSettings settings;
        settings.fps = FingerprintFps;
        settings.capture.directory = folder;
        const int status = renderStretchInto(fingerprintRun(), settings, folder, run, StopLine::Unsaid);
        std::fflush(nullptr);
        // The child has to end here; returning would have two processes carry on with the caller's
        // work. The parent takes any status but 0 as a failure.
        std::exit(status);
    }
    int status = 0;
    // A failed fork gives -1 and stops at the first test, since waitpid on -1 would wait for any
    // child there is. A child ended by a signal has not exited and counts as not rendered.
    const bool rendered = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::vector<fs::path> frames;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(folder, code))
        if (entry.path().extension() == ".png") frames.push_back(entry.path());
    // A directory is listed in no particular order, and the digest depends on the order its bytes
    // come in.
    std::sort(frames.begin(), frames.end());
    Digest digest;
    // No frames at all is a failure too: the digest of nothing is 0000000000000001, which every
    // node that drew nothing would share.
    bool read = rendered && !frames.empty();
    for (const fs::path& frame : frames) read = digest.addFile(frame) && read;
    // Before the result is looked at, so that a failed rendering leaves no folder behind either.
    fs::remove_all(folder, code);
    if (!read) {
        std::fprintf(stderr, "brastelwick: the fingerprint's frames could not be rendered\n");
        return "";
    }
    return digest.text();
}

// What the planner weighs a stretch's writing by: every stretch writes
// its frames, the plan printed for them included.
CaptureSettings stretchOutput(const OfflineSettings& settings)
{
    // A copy, for weighing only: with no folder given, as --plan allows, the current one stands
    // in, so that the plan printed is reckoned with frames to write, as the plan of a rendered
    // stretch is.
    CaptureSettings output = settings.capture;
    if (output.directory.empty()) output.directory = ".";
    return output;
}

bool readManifest(const std::string& folder, StretchManifest& m, std::string& error)
{
    const fs::path path = fs::path(folder) / StretchManifestName;
    std::ifstream in(path);
    // The manifest is the last thing renderPlannedStretch writes, so its absence tells of a
    // stretch cut short. The comma form used here and below sets the error, then returns false.
    if (!in) return error = folder + " has no " + StretchManifestName + ": its stretch did not finish there", false;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!parseManifest(text, m, error)) return error = path.string() + ": " + error, false;
    return true;
}

// Every manifest from the same program, data, node and run, and the
// stretches of its plan each once; false with the line that says why not.
bool checkManifests(const std::vector<std::string>& folders, std::vector<StretchManifest>& manifests,
                    std::string& error)
{
    manifests.resize(folders.size());
    for (size_t i = 0; i < folders.size(); ++i)
        if (!readManifest(folders[i], manifests[i], error)) return false;
    // Needs at least one folder; joinStretches tests for that before it calls.
    const StretchManifest& first = manifests.front();
    const auto size = [](const StretchManifest& m) { return std::to_string(m.width) + "x" + std::to_string(m.height); };
    // What has to be equal in all the folders, each turned into text so that one comparison and
    // one message serve them all. The positions and the frame and sample counts differ from
    // stretch to stretch and are left out.
    const struct {
        const char* what;
        std::function<std::string(const StretchManifest&)> of;
    } sames[] = {
        {"program", [](const StretchManifest& m) { return m.program; }},
        {"data", [](const StretchManifest& m) { return m.data; }},
        {"fingerprint", [](const StretchManifest& m) { return m.fingerprint; }},
        {"fps", [](const StretchManifest& m) { return std::to_string(m.fps); }},
        {"size", size},
        {"count of stretches", [](const StretchManifest& m) { return std::to_string(m.count); }},
    };
    for (size_t i = 1; i < manifests.size(); ++i)
        for (const auto& same : sames)
            if (same.of(manifests[i]) != same.of(first))
                return error = folders[i] + " has " + same.what + " " + same.of(manifests[i]) + " where " + folders[0] +
                               " has " + same.of(first) + ": they are not stretches of one run",
                       false;
    // From stretch number to place in the manifests, which stand in the order the folders were
    // given.
    std::map<int, size_t> byIndex;
    for (size_t i = 0; i < manifests.size(); ++i)
        if (!byIndex.emplace(manifests[i].index, i).second)
            return error = "stretch " + std::to_string(manifests[i].index) + " is given twice, in " +
                           folders[byIndex[manifests[i].index]] + " and " + folders[i],
                   false;
    // The count is the same in all of them by now, so the first one's will do.
    for (int k = 1; k <= first.count; ++k)
        if (!byIndex.count(k))
            return error = "stretch " + std::to_string(k) + " of " + std::to_string(first.count) + " is missing", false;
    for (size_t i = 0; i < manifests.size(); ++i) {
        const StretchManifest& m = manifests[i];
        // Reached when the plan is complete but a folder is left over: 1 to 4 of 4 are there and a
        // fifth says 5 of 4.
        if (m.index < 1 || m.index > m.count) return error = folders[i] + " has no stretch of its plan", false;
        const auto it = byIndex.find(m.index + 1);
        // Neighbours must meet at the same position, compared as text. The last stretch has no
        // successor and is not compared.
        if (it != byIndex.end() && manifests[it->second].from != m.until)
            return error = folders[it->second] + " starts at " + manifests[it->second].from + " but " + folders[i] +
                           " ends at " + m.until,
                   false;
        // What a stretch said it wrote and what is there: a folder cut short after the fact.
        uint64_t files = 0;
        std::error_code code;
        // rfind from position 0 is a test for the prefix and adds 0 or 1. A folder that cannot be
        // listed counts 0 files.
        for (const auto& entry : fs::directory_iterator(folders[i], code))
            files += entry.path().filename().string().rfind("frame_", 0) == 0;
        const uint64_t samples = wavSamples(fs::path(folders[i]) / "audio.wav");
        if (files != m.frameFiles || samples != m.samples)
            return error = folders[i] + " is short: it holds " + std::to_string(files) + " frame files and " +
                           std::to_string(samples) + " sample frames where its manifest says " +
                           std::to_string(m.frameFiles) + " and " + std::to_string(m.samples),
                   false;
    }
    return true;
}

}  // namespace

// One line a key, its value after the first space; parseManifest reads this back, so the two
// change together. Open ends are written as words, so that these keys have a value to read.
std::string manifestText(const StretchManifest& m)
{
    std::ostringstream out;
    out << "program " << m.program << "\ndata " << m.data << "\nfingerprint " << m.fingerprint << "\nfps " << m.fps
        << "\nsize " << m.width << "x" << m.height << "\nstretch " << m.index << " " << m.count << "\nfrom "
        << (m.from.empty() ? "start" : m.from) << "\nuntil " << (m.until.empty() ? "end" : m.until) << "\nframes "
        << m.firstFrame << " " << m.frames << " " << m.frameFiles << "\nsamples " << m.firstSample << " " << m.samples
        << "\n";
    return out.str();
}

// Takes the lines in any order, lets a repeated key's last line win and ignores keys it does not
// know. On false, m may be partly filled.
bool parseManifest(const std::string& text, StretchManifest& m, std::string& error)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Split at the first space only, so a value may hold spaces itself: "stretch 2 4" is the
        // key "stretch" with "2 4". An empty line has no space and is refused.
        const size_t space = line.find(' ');
        if (space == std::string::npos) return error = "\"" + line + "\" is not a key and its value", false;
        lines[line.substr(0, space)] = line.substr(space + 1);
    }
    // Checked before the values are read, because looking up a missing key in the map below would
    // quietly make an empty one.
    for (const char* key : {"program", "data", "fingerprint", "fps", "size", "stretch", "from", "until", "frames", "samples"})
        if (!lines.count(key)) return error = std::string("there is no ") + key, false;
    m.program = lines["program"];
    m.data = lines["data"];
    m.fingerprint = lines["fingerprint"];
    m.from = lines["from"] == "start" ? "" : lines["from"];
    m.until = lines["until"] == "end" ? "" : lines["until"];
    char rest = 0;
    const auto numbers = [&](const char* key, const char* format, auto*... out) {
        // Each format ends in a %c that should find nothing. "30" for fps converts one value, as
        // many as there are outputs; "30x" converts two and is refused, and so is a size of "800",
        // with one where two are due. Trailing blanks are skipped.
        if (std::sscanf(lines[key].c_str(), format, out..., &rest) == static_cast<int>(sizeof...(out))) return true;
        error = std::string("its ") + key + " \"" + lines[key] + "\" is not what it should be";
        return false;
    };
    return numbers("fps", "%d %c", &m.fps) && numbers("size", "%dx%d %c", &m.width, &m.height) &&
           numbers("stretch", "%d %d %c", &m.index, &m.count) &&
           numbers("frames", "%" SCNu64 " %" SCNu64 " %" SCNu64 " %c", &m.firstFrame, &m.frames, &m.frameFiles) &&
           numbers("samples", "%" SCNu64 " %" SCNu64 " %c", &m.firstSample, &m.samples);
}

std::string dataDigest()
{
    // The pack goes first and stays there: the sort below starts after it. Paths are relative to
    // the current folder, so the data folder must have been entered.
    std::vector<fs::path> files = {DemoPackPath};
    std::error_code code;
    for (fs::recursive_directory_iterator it("data", code), end; !code && it != end; it.increment(code))
        if (it->is_regular_file()) files.push_back(it->path());
    std::sort(files.begin() + 1, files.end());
    Digest digest;
    for (const fs::path& file : files) {
        // The pack is listed whether or not it exists; a missing one adds neither name nor bytes.
        if (!fs::exists(file, code)) continue;
        // The null ends the name, so that a name's last letters cannot pass for the file's first
        // bytes, and a renamed file changes the digest.
        digest.add(file.generic_string() + '\0');
        digest.addFile(file);
    }
    return digest.text();
}

int printStretchPlan(const DemoOptions& whole, const OfflineSettings& settings, int count, bool json)
{
    // Read at i and i + 1 below, so it has to hold one entry more than the plan: each stretch's
    // start, then the last one's end.
    std::vector<double> seconds;
    const std::vector<Stretch> plan = planCapture(whole, stretchOutput(settings), count, &seconds);
    if (plan.empty()) return 2;
    if (json) std::printf("[");
    for (size_t i = 0; i < plan.size(); ++i) {
        const std::string from = positionText(plan[i].hasFrom, plan[i].from);
        const std::string until = positionText(plan[i].hasUntil, plan[i].until);
        // A stretch from the very start also has the loading screen's frames, so it begins at 0
        // and not after the lead-in.
        const uint64_t first = i == 0 && !plan[i].hasFrom ? 0 : frameAt(seconds[i], settings.fps);
        // The end is the next stretch's first frame. At 30 frames a second, a first stretch of 10
        // s ends at 38 + 300 = 338: it is printed as frames 0-337, or as 338 frames in JSON, and
        // the next begins at 338. An end before the start is raised to it, or the unsigned
        // difference would wrap.
        const uint64_t end = frameAt(std::max(seconds[i], seconds[i + 1]), settings.fps);
        const auto quoted = [](const std::string& p) { return p.empty() ? std::string("null") : "\"" + p + "\""; };
        if (json) {
            std::printf("%s\n  {\"stretch\": %zu, \"of\": %zu, \"from\": %s, \"until\": %s, \"first_frame\": %" PRIu64
                        ", \"frames\": %" PRIu64 "}",
                        i ? "," : "", i + 1, plan.size(), quoted(from).c_str(), quoted(until).c_str(), first,
                        end - first);
        } else {
            // The strings joined in the arguments live until the call is over, so their c_str()
            // may be passed on.
            std::printf("%zu/%zu %s %s frames %" PRIu64 "-%" PRIu64 "\n", i + 1, plan.size(),
                        from.empty() ? "--from start" : ("--from " + from).c_str(),
                        until.empty() ? "--until end" : ("--until " + until).c_str(), first, end - 1);
        }
    }
    if (json) std::printf("\n]\n");
    return 0;
}

int printFingerprint(const std::function<int(const DemoOptions&)>& run)
{
    const std::string digest = fingerprint(run);
    if (digest.empty()) return 1;
    std::printf("%s\n", digest.c_str());
    return 0;
}

int renderPlannedStretch(const DemoOptions& whole, const OfflineSettings& settings, int index, int count,
                         const std::string& program, const std::function<int(const DemoOptions&)>& run)
{
    // Each runner works the plan out anew from the same options, data and count, so stretch K of N
    // means the same on every node without a plan being handed round.
    const std::vector<Stretch> plan = planCapture(whole, stretchOutput(settings), count, nullptr);
    if (plan.empty()) return 2;
    // The plan can be shorter than asked: of 8 asked for where 5 fit, stretches 6 to 8 end here
    // with 2, and 1 to 5 call themselves "of 5" in their manifests.
    if (index > static_cast<int>(plan.size())) {
        std::fprintf(stderr, "brastelwick: the run has rows for %zu stretches only, not %d (--plan %d lists them)\n",
                     plan.size(), count, count);
        return 2;
    }
    StretchManifest m;
    m.program = program;
    m.data = dataDigest();
    // Before the stretch itself, so that a node that cannot render its fingerprint fails before
    // the long work.
    m.fingerprint = fingerprint(run);
    if (m.fingerprint.empty()) return 1;
    const Stretch& stretch = plan[static_cast<size_t>(index - 1)];
    const std::string folder = settings.capture.directory;
    // A manifest left by an earlier run would vouch for frames this one replaces.
    const auto fresh = [&](const DemoOptions& options) {
        // Inside the wrapper, so the old manifest goes only when the run is really about to start.
        // There being none is no error.
        std::error_code code;
        fs::remove(fs::path(folder) / StretchManifestName, code);
        return run(options);
    };
    const int status = renderStretchInto(stretch, settings, folder, fresh, StopLine::Said);
    CapturePart part{folder};
    if (status != 0) return status;
    // Fills in the part's first frame and frame count, which the manifest and the first sample
    // below are taken from.
    if (!readStretchAccount(part)) return 1;
    m.fps = settings.fps;
    m.width = settings.pictureWidth > 0 ? settings.pictureWidth : PictureWidth;
    m.height = settings.pictureHeight > 0 ? settings.pictureHeight : PictureHeight;
    m.index = index;
    m.count = static_cast<int>(plan.size());
    m.from = positionText(stretch.hasFrom, stretch.from);
    m.until = positionText(stretch.hasUntil, stretch.until);
    m.firstFrame = part.firstFrame;
    m.frames = part.frames;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(folder, code))
        m.frameFiles += entry.path().filename().string().rfind("frame_", 0) == 0;
    // Multiplied before it is divided, so that only the final result is rounded down: frame 338 at
    // 30 a second lies past 11 s, and dividing first would drop the remaining 8 frames.
    m.firstSample = part.firstFrame * CaptureAudioRate / static_cast<uint64_t>(settings.fps);
    m.samples = wavSamples(fs::path(folder) / "audio.wav");
    const fs::path path = fs::path(folder) / StretchManifestName;
    std::ofstream out(path);
    out << manifestText(m);
    // Closed before the test, so that a write that fails only when the buffer is flushed, as on a
    // full disk, is seen.
    out.close();
    if (!out) {
        std::fprintf(stderr, "brastelwick: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

int joinStretches(const std::vector<std::string>& folders, OfflineSettings settings, int fps)
{
    std::vector<StretchManifest> manifests;
    std::string error;
    // Without folders the check is not run and there is no first manifest to read; the message
    // below covers that case.
    bool fit = !folders.empty() && checkManifests(folders, manifests, error);
    if (fit && fps != 0 && manifests.front().fps != fps) {
        error = "the stretches are at " + std::to_string(manifests.front().fps) + " frames a second, not --fps " +
                std::to_string(fps);
        fit = false;
    }
    if (!fit) {
        std::fprintf(stderr, "brastelwick: %s; nothing is written\n", folders.empty() ? "no stretches" : error.c_str());
        return 2;
    }
    std::vector<CapturePart> parts;
    // Puts the parts in the order of the song, whatever order the folders were named in: 3, 1, 2
    // are joined as 1, 2, 3. The check has made sure that each number is there once.
    for (int k = 1; k <= manifests.front().count; ++k)
        for (size_t i = 0; i < manifests.size(); ++i)
            if (manifests[i].index == k) parts.push_back({folders[i], manifests[i].firstFrame, manifests[i].frames});
    settings.fps = manifests.front().fps;
    // The outputs checked as one run's would be, before anything is joined.
    if (!useOfflinePlatform(settings, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        return 2;
    }
    // Taken up only to have the settings checked; the join draws no frames of its own.
    abandonOfflinePlatform();
    std::error_code code;
    if (!settings.capture.directory.empty()) fs::create_directories(settings.capture.directory, code);
    // From here on a failure is 1: the earlier returns of 2 all come before the join has begun.
    if (!joinCaptures(parts, settings.capture, settings.fps, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
