// ffmpeg child process for capture mode. Depends on POSIX (posix_spawn,
// pipes, waitpid).
#include "platform/offline/video_pipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

// Runs other programs as child processes and feeds ffmpeg raw frames through a pipe. Each launch
// goes through spawn, and waitFor then reaps the child and turns its exit status into success or a
// message. The codec table and argument builders prepare ffmpeg's command line. A VideoPipe is
// started, written to frame by frame and then finished, its members carrying the state between
// those calls.
extern char** environ;

namespace {

// Spawns program with args; stdinFd (or -1) becomes its standard input.
// Its own process group keeps a Ctrl-C meant for the demo from reaching it:
// the demo stops in order and closes the pipe, and ffmpeg then finishes the
// file, which it would otherwise leave cut short.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, int stdinFd, bool quiet,
            std::string& error, int stdoutFd = -1)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without a pipe the child reads /dev/null, so it cannot take input typed at the demo's
    // terminal.
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    const int result = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = "cannot start " + program + ": " + std::strerror(result);
        return -1;
    }
    return child;
}

bool waitFor(pid_t child, const std::string& program, std::string& error)
{
    int status = 0;
    // A signal caught by the demo can interrupt the wait, which is then resumed; giving up would
    // leave the child unreaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "lost track of " + program + ": " + std::strerror(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = program + (WIFEXITED(status) ? " failed with status " + std::to_string(WEXITSTATUS(status))
                                         : " was ended by signal " + std::to_string(WTERMSIG(status)));
    return false;
}

constexpr VideoCodec Codecs[] = {
    {"h264", "H.264", {"libx264", nullptr}, 51, 18, {"-preset", "veryfast", nullptr}},
    {"h265", "H.265", {"libx265", nullptr}, 51, 22, {"-preset", "veryfast", "-x265-params", "log-level=error", nullptr}},
    // Without a zero target bitrate libvpx and libaom take the crf as a cap
    // on a default bitrate rather than as the quality.
    {"vp9", "VP9", {"libvpx-vp9", nullptr}, 63, 31, {"-b:v", "0", "-deadline", "realtime", "-cpu-used", "8"}},
    {"av1", "AV1", {"libsvtav1", "libaom-av1"}, 63, 30, {"-b:v", "0", nullptr}},
};

// Each encoder's own speed beyond its codec's, where two share a codec.
std::vector<std::string> encoderSpeed(const std::string& encoder)
{
    if (encoder == "libsvtav1") return {"-preset", "10"};
    if (encoder == "libaom-av1") return {"-cpu-used", "8", "-row-mt", "1"};
    return {};
}

}  // namespace

const VideoCodec* findVideoCodec(const std::string& name)
{
    for (const VideoCodec& codec : Codecs)
        if (name == codec.name) return &codec;
    return nullptr;
}

std::string pickVideoEncoder(const VideoCodec& codec, const std::string& encoderList)
{
    for (const char* encoder : codec.encoders) {
        if (!encoder) break;
        // A line of the list: " V....D libx264   libx264 H.264 ...".
        const std::string word = std::string(" ") + encoder + " ";
        for (size_t at = encoderList.find(word); at != std::string::npos; at = encoderList.find(word, at + 1)) {
            // With no newline before the match rfind gives npos, and adding 1 wraps it to 0, the
            // start of the list.
            const size_t lineStart = encoderList.rfind('\n', at) + 1;
            // The match must be the first space after the flags, so a name inside a description
            // does not count. In the sample line V is at 1 and the first space after it at 7,
            // where the match also begins.
            if (at > lineStart + 1 && encoderList[lineStart + 1] == 'V' && encoderList.find(' ', lineStart + 1) == at)
                return encoder;
        }
    }
    return {};
}

std::vector<std::string> videoEncodeArgs(const VideoCodec& codec, const std::string& encoder, int crf)
{
    std::vector<std::string> args = {"-c:v", encoder};
    for (const char* word : codec.speed) {
        if (!word) break;
        args.push_back(word);
    }
    for (std::string& word : encoderSpeed(encoder)) args.push_back(std::move(word));
    // A negative crf selects the codec's default, 18 for h264; other values pass through without a
    // check against maxCrf.
    args.insert(args.end(), {"-crf", std::to_string(crf < 0 ? codec.defaultCrf : crf), "-pix_fmt", "yuv420p"});
    return args;
}

std::string bitrateText(int bitsPerSecond)
{
    // 128500 stays in plain digits, since 128k would drop the last 500.
    return bitsPerSecond % 1000 == 0 ? std::to_string(bitsPerSecond / 1000) + "k" : std::to_string(bitsPerSecond);
}

bool programOutput(const std::string& program, const std::vector<std::string>& args, std::string& out,
                   std::string& error)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe from ") + program + ": " + std::strerror(errno);
        return false;
    }
    const pid_t child = spawn(program, args, -1, true, error, ends[1]);
    // The child has its own copy of the write end. While this one stayed open, the read below
    // would never see the end of the output.
    close(ends[1]);
    out.clear();
    char buffer[4096];
    // Output is drained before the wait, because a child that filled the pipe would block and
    // never exit. A failed spawn skips the loop and leaves out empty.
    for (ssize_t got; child > 0 && ((got = read(ends[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR));)
        if (got > 0) out.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    return child > 0 && waitFor(child, program, error);
}

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound includes the size so that a trailing colon still yields its empty last entry. An
    // empty entry means the current directory: a::b tries a, then ., then b.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool runProgram(const std::string& program, const std::vector<std::string>& args, std::string& error)
{
    const pid_t child = spawn(program, args, -1, false, error);
    return child > 0 && waitFor(child, program, error);
}

bool runProgramQuietly(const std::string& program, const std::vector<std::string>& args)
{
    std::string ignored;
    const pid_t child = spawn(program, args, -1, true, ignored);
    return child > 0 && waitFor(child, program, ignored);
}

std::string videoFitFilter(int width, int height, int outWidth, int outHeight)
{
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return {};
    if (width == outWidth && height == outHeight) return {};
    // Whole even sides, for the encoder's half-size colour planes.
    const long long w = outWidth, h = outHeight;
    long long fitW = w, fitH = h;
    // Cross-multiplying compares the aspects without rounding. For 1600x1200 into 1280x720,
    // 1536000 > 1152000, so height is the limit: the width becomes 720 * 1600 / 1200 = 960,
    // already even, with bars of 160 on either side.
    if (w * height > h * width)
        fitW = h * width / height / 2 * 2;
    else
        fitH = w * height / width / 2 * 2;
    const auto n = [](long long v) { return std::to_string(v); };
    // A picture that fits is padded as it is: scaled up it would only be softer.
    const bool fits = width <= outWidth && height <= outHeight;
    if (fits) fitW = width, fitH = height;
    const std::string pad = "pad=" + n(w) + ":" + n(h) + ":" + n((w - fitW) / 2) + ":" + n((h - fitH) / 2) + ":black,setsar=1";
    return fits ? pad : "scale=" + n(fitW) + ":" + n(fitH) + ":flags=lanczos," + pad;
}

VideoPipe::~VideoPipe()
{
    // Reaps a child still running, so destruction can block until ffmpeg is done; after an earlier
    // finish it does nothing.
    std::string ignored;
    finish(ignored);
}

bool VideoPipe::start(const std::string& ffmpeg, const std::string& videoPath, int width, int height, int fps,
                      int outWidth, int outHeight, const std::vector<std::string>& encode, std::string& error)
{
    int ends[2];
    // Close-on-exec keeps the write end out of the children, ffmpeg included. A copy held there
    // would keep ffmpeg's input open after finish closes this one.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    path_ = ffmpeg;
    std::vector<std::string> args = {
        "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(fps), "-i", "pipe:0",
    };
    // ffmpeg applies options to the next file named, so the encoder's and the filter must stand
    // between the input and videoPath.
    args.insert(args.end(), encode.begin(), encode.end());
    const std::string fit = videoFitFilter(width, height, outWidth, outHeight);
    if (!fit.empty()) args.insert(args.end(), {"-vf", fit});
    args.push_back(videoPath);
    child_ = spawn(ffmpeg, args, ends[0], false, error);
    // With the parent's read end gone, a write after ffmpeg exits fails with EPIPE instead of
    // blocking on a full pipe, provided SIGPIPE does not end the process first.
    close(ends[0]);
    if (child_ <= 0) {
        close(ends[1]);
        return false;
    }
    input_ = ends[1];
    failed_ = false;
    return true;
}

bool VideoPipe::writeFrame(const std::vector<uint8_t>& rgb)
{
    if (input_ < 0 || failed_) return false;
    size_t done = 0;
    while (done < rgb.size()) {
        const ssize_t wrote = write(input_, rgb.data() + done, rgb.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            failed_ = true;  // ffmpeg has gone; finish reports why
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool VideoPipe::finish(std::string& error)
{
    if (input_ >= 0) {
        // ffmpeg completes the video only when its input ends, so the close must precede the wait
        // or both sides would wait forever.
        close(input_);
        input_ = -1;
    }
    if (child_ <= 0) return true;
    const pid_t child = child_;
    // Cleared before the wait, so a second finish returns true at once and never waits on a pid
    // already reaped.
    child_ = -1;
    const bool exited = waitFor(child, path_, error);
    // ffmpeg can exit with status 0 after refusing a frame, which still counts as a failure. When
    // it exits badly, waitFor's own message is kept.
    if (exited && failed_) error = path_ + " stopped taking frames";
    return exited && !failed_;
}
