// Frames piped to the ffmpeg program as raw RGB, encoded to a video, and the
// sound muxed in at the end. ffmpeg is started with an argument vector,
// never through a shell, so no file name can change the command, and in a
// process group of its own, so that signals reach only the demo.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The full path of an executable found on PATH; empty when there is none.
std::string findProgram(const std::string& name);

// Runs program with args and waits; false with a message when it cannot be
// started or does not exit with status 0.
bool runProgram(const std::string& program, const std::vector<std::string>& args, std::string& error);
// The same with its stderr thrown away, for a trial whose failure is the answer.
bool runProgramQuietly(const std::string& program, const std::vector<std::string>& args);

// The video codecs a capture can choose: the name given, the ffmpeg
// encoders for it in the order tried, its quality scale and the arguments
// that make it encode at a speed a whole show can wait for.
struct VideoCodec {
    const char* name;
    const char* title;  // as people write it, "H.264"
    const char* encoders[2];  // the second may be null
    int maxCrf, defaultCrf;
    const char* speed[6];  // ends at the first null
};
// Null for a name that is none of them.
const VideoCodec* findVideoCodec(const std::string& name);
// The codec's first encoder that ffmpeg's list (as `ffmpeg -encoders`
// prints it) has; empty when it has none.
std::string pickVideoEncoder(const VideoCodec& codec, const std::string& encoderList);
// The arguments after ffmpeg's input that encode with `encoder` at crf.
std::vector<std::string> videoEncodeArgs(const VideoCodec& codec, const std::string& encoder, int crf);
// "192k" for 192000, as ffmpeg takes a bitrate.
std::string bitrateText(int bitsPerSecond);

// What the program writes on stdout; false with a message as runProgram.
bool programOutput(const std::string& program, const std::vector<std::string>& args, std::string& out,
                   std::string& error);

// ffmpeg's filter that puts width x height frames in outWidth x outHeight,
// centred with black bars: as they are where they fit, else scaled down to
// fit with their aspect kept (lanczos); empty when the sizes are the same
// or no output size is set.
std::string videoFitFilter(int width, int height, int outWidth, int outHeight);

class VideoPipe {
public:
    VideoPipe() = default;
    VideoPipe(const VideoPipe&) = delete;
    VideoPipe& operator=(const VideoPipe&) = delete;
    ~VideoPipe();

    // Starts ffmpeg encoding width x height RGB frames at fps into videoPath,
    // put in outWidth x outHeight as videoFitFilter says (0 by 0 keeps the frames' size).
    // `encode`: the encoder's arguments (videoEncodeArgs).
    bool start(const std::string& ffmpeg, const std::string& videoPath, int width, int height, int fps,
               int outWidth, int outHeight, const std::vector<std::string>& encode, std::string& error);
    // One frame, top row first; false once ffmpeg stopped taking frames.
    bool writeFrame(const std::vector<uint8_t>& rgb);
    // Ends the input and waits for ffmpeg.
    bool finish(std::string& error);
    bool running() const { return child_ > 0; }

private:
    pid_t child_ = -1;
    int input_ = -1;
    bool failed_ = false;
    std::string path_;
};
