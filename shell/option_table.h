// The options and the viewer's keys as one table each, the single source of
// the parser's option list, the --help text and the brastelwick(6) man page,
// so that none of the three can say what another does not. Depends on
// nothing.
#pragma once

#include <span>
#include <string>

enum OptionId : int {
    OptData = 256,
    OptDisplay,
    OptCapture,
    OptVideo,
    OptVideoSize,
    OptVideoCodec,
    OptCrf,
    OptAudioBitrate,
    OptFps,
    OptFrom,
    OptUntil,
    OptFrames,
    OptJobs,
    OptBench,
    OptBenchReport,
    OptBenchJson,
    OptSteps,
    OptNoVsync,
    OptLoop,
    OptAudioDevice,
    OptListAudioDevices,
    OptVolume,
    OptListScenes,
    OptPlan,
    OptJson,
    OptStretch,
    OptJoin,
    OptFingerprint,
    OptSize,
    OptSupersample,
};

struct OptionRow {
    const char* name;   // the long name, without "--"
    char shortName;     // 0: none
    const char* value;  // what the value is called; null: a switch
    int id;             // getopt's value: the short name, or an OptionId
    const char* help;   // one paragraph, wrapped where it is shown
};

struct KeyRow {
    const char* keys;  // as written on the keyboard, e.g. "F, Alt+Enter"
    const char* help;
};

std::span<const OptionRow> optionRows();
std::span<const KeyRow> keyRows();

// "-w, --window" or "--fps N".
std::string optionSpelling(const OptionRow& row);

// The usage text of --help.
std::string usageText();
// The man page brastelwick(6) in groff's man macros.
std::string manPageText(const std::string& version);
