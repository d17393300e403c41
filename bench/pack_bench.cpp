// Loading the demo's data through "data.pak.gz" versus from the data
// folder, with the access pattern of the real loaders: a directory scan per
// open, DevIL-style pictures (a signature check, a seek back to the start,
// chunk headers and bodies, single bytes through getc), the module read
// whole after a size probe, models read record by record, and two pictures
// read alternately. A second pair decodes the pictures with DevIL itself.
// The pictures are real PNG and JPEG files that DevIL writes at start-up.
// Each pair's pack run must take at most 1.2 times its folder run (the
// fastest repetition of each); the bench exits 1 when one does not.
// Depends on Google Benchmark, DevIL, the archive reader, its image
// callbacks and the pack writer.
#include "archive/library_callbacks.h"
#include "archive/pack_file.h"
#include "archive/pack_format.h"

#include <IL/il.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct BenchFile {
    std::string name;
    enum Kind { Picture, Module, Model } kind;
    Bytes data;
};

std::vector<BenchFile> benchFiles;
uint64_t benchTotalBytes = 0;

// A picture of gradients and grain, encoded by DevIL: PNG and JPEG files
// of the sizes the demo's pictures have, which do not compress further.
Bytes picture(int width, int height, int grain, bool jpeg, uint32_t seed)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                int value = (x * (c + 1) + y * (3 - c)) / 4 + static_cast<int>(seed >> 24) % grain;
                pixels[static_cast<size_t>((y * width + x) * 3 + c)] = static_cast<unsigned char>(value);
            }
        }
    }
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilTexImage(width, height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    const char* path = jpeg ? "encoded.jpg" : "encoded.png";
    std::remove(path);
    ilSave(jpeg ? IL_JPG : IL_PNG, path);
    ilDeleteImages(1, &image);
    FILE* in = std::fopen(path, "rb");
    Bytes out;
    unsigned char chunk[65536];
    while (size_t got = in ? std::fread(chunk, 1, sizeof chunk, in) : 0) out.insert(out.end(), chunk, chunk + got);
    if (in) std::fclose(in);
    std::remove(path);
    return out;
}

// 16-bit samples of a few tones with a little noise, and pattern data: a
// module compresses to about half.
Bytes moduleLike(size_t size)
{
    Bytes out(size);
    uint32_t seed = 99;
    for (size_t i = 0; i + 1 < size; i += 2) {
        seed = seed * 1664525u + 1013904223u;
        double t = static_cast<double>(i / 2);
        int value = static_cast<int>(9000 * std::sin(t * 0.031) + 5000 * std::sin(t * 0.0071)) + static_cast<int>(seed >> 26);
        out[i] = static_cast<unsigned char>(value);
        out[i + 1] = static_cast<unsigned char>(value >> 8);
    }
    return out;
}

// Vertex records of floats on a smooth surface.
Bytes modelLike(size_t vertices)
{
    Bytes out(vertices * 32);
    for (size_t v = 0; v < vertices; ++v) {
        float record[8];
        for (int k = 0; k < 8; ++k) record[k] = std::sin(static_cast<float>(v) * 0.01f + static_cast<float>(k));
        std::memcpy(&out[v * 32], record, 32);
    }
    return out;
}

void makeData()
{
    benchFiles.push_back({"data/beq2.it", BenchFile::Module, moduleLike(420000)});
    const char* folders[] = {"inicio", "boy", "deadline", "puertas", "grumbolt", "final"};
    for (int i = 0; i < 30; ++i) {
        // 256x256 slideshow frames up to 800x600 backgrounds; about 100 KB
        // to 1 MB each.
        bool jpeg = i % 3 == 0;
        int width = jpeg ? 800 : 256 + (i % 4) * 128;
        int height = jpeg ? 600 : width;
        std::string name = "data/" + std::string(folders[i % 6]) + "/imagen" + std::to_string(i) +
                           (jpeg ? ".jpg" : ".png");
        benchFiles.push_back({name, BenchFile::Picture, picture(width, height, 8 + i * 8, jpeg, static_cast<uint32_t>(i + 1))});
    }
    benchFiles.push_back({"data/tunelati.naf", BenchFile::Model, modelLike(9000)});
    benchFiles.push_back({"data/grumbolt/grumbolt.naf", BenchFile::Model, modelLike(6000)});
    benchFiles.push_back({"data/grumbolt/habitagrumbolt.naf", BenchFile::Model, modelLike(12000)});

    std::vector<PackMember> members;
    for (const BenchFile& file : benchFiles) {
        std::filesystem::create_directories(std::filesystem::path(file.name).parent_path());
        FILE* out = std::fopen(file.name.c_str(), "wb");
        std::fwrite(file.data.data(), 1, file.data.size(), out);
        std::fclose(out);
        members.push_back({file.name, file.data});
        benchTotalBytes += file.data.size();
    }
    std::string error;
    Bytes packed = packGzip(packLayout(members, error));
    packWriteFile("data.pak.gz", packed, error);
    std::printf("pack_bench: %zu files, %.1f MB unpacked, %.1f MB packed\n", benchFiles.size(),
                static_cast<double>(benchTotalBytes) / 1e6, static_cast<double>(packed.size()) / 1e6);
}

// What DevIL's PNG and JPEG loaders do with a file handle.
uint64_t loadPicture(void* handle)
{
    uint64_t sum = 0;
    unsigned char buffer[8192];
    for (int i = 0; i < 8; ++i) sum += static_cast<unsigned>(imageReadGetc(handle));  // signature
    imageReadSeek(handle, 0, 0);
    for (;;) {
        if (imageReadRead(buffer, 1, 8, handle) < 8) break;  // chunk length and type
        int got = imageReadRead(buffer, 1, sizeof buffer, handle);
        sum += buffer[0];
        for (int i = 0; i < 4; ++i) sum += static_cast<unsigned>(imageReadGetc(handle));  // CRC
        if (got < static_cast<int>(sizeof buffer) || imageReadEof(handle)) break;
    }
    sum += static_cast<unsigned>(imageReadTell(handle));
    return sum;
}

// The platform's module load: size probe, then one read.
uint64_t loadModule(PackStream* stream)
{
    packSeek(stream, 0, 2);
    int size = packTell(stream);
    packSeek(stream, 0, 0);
    Bytes data(static_cast<size_t>(size));
    return packReadBytes(data.data(), static_cast<unsigned>(size), stream);
}

// The NAF reader: chunk ids and counts, then one 32-byte vertex at a time.
uint64_t loadModel(PackStream* stream)
{
    uint64_t sum = 0;
    unsigned char header[8];
    packRead(header, 4, 2, stream);
    unsigned char vertex[32];
    while (packRead(vertex, 32, 1, stream) == 32) sum += vertex[0];
    return sum;
}

// Two pictures read alternately in 4 KB steps, as when one effect decodes
// a slideshow frame while another picture is open.
uint64_t loadInterleaved(const char* first, const char* second)
{
    void* a = imageReadOpen(first);
    void* b = imageReadOpen(second);
    uint64_t sum = 0;
    unsigned char buffer[4096];
    for (bool more = true; more;) {
        int na = imageReadRead(buffer, 1, sizeof buffer, a);
        int nb = imageReadRead(buffer, 1, sizeof buffer, b);
        sum += static_cast<unsigned>(na + nb);
        more = na > 0 || nb > 0;
    }
    imageReadClose(a);
    imageReadClose(b);
    return sum;
}

uint64_t loadEverything()
{
    uint64_t sum = 0;
    for (const BenchFile& file : benchFiles) {
        if (file.kind == BenchFile::Picture) {
            void* handle = imageReadOpen(file.name.c_str());
            sum += loadPicture(handle);
            imageReadClose(handle);
        } else {
            PackStream* stream = packOpen(file.name.c_str());
            sum += file.kind == BenchFile::Module ? loadModule(stream) : loadModel(stream);
            packClose(stream);
        }
    }
    // Back to pictures already read: the slideshow reopens early files.
    sum += loadInterleaved(benchFiles[1].name.c_str(), benchFiles[20].name.c_str());
    return sum;
}

// The same loads with the pictures decoded by DevIL through the callbacks.
uint64_t decodeEverything()
{
    uint64_t sum = 0;
    for (const BenchFile& file : benchFiles) {
        if (file.kind == BenchFile::Picture) {
            ILuint image = 0;
            ilGenImages(1, &image);
            ilBindImage(image);
            if (ilLoadImage(file.name.c_str())) sum += static_cast<unsigned>(ilGetInteger(IL_IMAGE_WIDTH));
            ilDeleteImages(1, &image);
        } else {
            PackStream* stream = packOpen(file.name.c_str());
            sum += file.kind == BenchFile::Module ? loadModule(stream) : loadModel(stream);
            packClose(stream);
        }
    }
    return sum;
}

// One run of `load` per iteration, through the pack (opened and closed each
// time, as the demo does once) or from the folder.
template <uint64_t (*load)()>
void runLoad(benchmark::State& state, bool fromPack)
{
    packCloseArchive();
    uint64_t expected = load();  // from the folder: what a correct load gives
    for (auto _ : state) {
        if (fromPack && packOpenArchive("data.pak.gz") != 0) state.SkipWithError("pack did not open");
        uint64_t got = load();
        if (fromPack) packCloseArchive();
        if (got != expected) state.SkipWithError("pack and folder loads differ");
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * benchTotalBytes));
}

void readsFromPack(benchmark::State& state) { runLoad<loadEverything>(state, true); }
void readsFromFolder(benchmark::State& state) { runLoad<loadEverything>(state, false); }
void decodeFromPack(benchmark::State& state) { runLoad<decodeEverything>(state, true); }
void decodeFromFolder(benchmark::State& state) { runLoad<decodeEverything>(state, false); }

BENCHMARK(readsFromPack)->Unit(benchmark::kMillisecond);
BENCHMARK(readsFromFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeFromPack)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeFromFolder)->Unit(benchmark::kMillisecond);

constexpr double PackGoal = 1.2;

// The console report as usual, keeping each benchmark's fastest repetition.
class FastestRuns : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> fastest;  // real time per iteration

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const double t = run.GetAdjustedRealTime();
            if (!fastest.count(name) || t < fastest[name]) fastest[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The pack against the folder, pair by pair; false when one is over.
bool withinGoal(const std::map<std::string, double>& fastest)
{
    bool ok = true;
    for (const char* pair : {"reads", "decode"}) {
        const auto pack = fastest.find(std::string(pair) + "FromPack");
        const auto folder = fastest.find(std::string(pair) + "FromFolder");
        if (pack == fastest.end() || folder == fastest.end()) continue;  // filtered out
        const double ratio = pack->second / folder->second;
        const bool over = ratio > PackGoal;
        std::printf("%s: pack %.2fx the folder (goal at most %.1fx)%s\n", pair, ratio, PackGoal, over ? "  over" : "");
        ok = ok && !over;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/pack-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    ilInit();
    installImageReadCallbacks();
    makeData();
    benchmark::Initialize(&argc, argv);
    FastestRuns report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return withinGoal(report.fastest) ? 0 : 1;
}
