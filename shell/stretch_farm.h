// A capture split into stretches that any runner hands out (a batch queue,
// ssh hosts): the plan printed, one stretch rendered into a folder with a
// manifest saying what made it, the folders checked against one another
// and joined, and a node's fingerprint. The same planner, stretch renderer
// and join as --jobs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/offline/offline_platform.h"
#include "shell/demo_driver.h"

// What a stretch's folder says of how it was made, beside its frames.
struct StretchManifest {
    std::string program, data, fingerprint;
    int fps = 0, width = 0, height = 0;
    int index = 0, count = 0;  // stretch index (from 1) of count
    std::string from, until;   // as --from and --until take them; empty: the start, the end
    uint64_t firstFrame = 0, frames = 0;
    uint64_t frameFiles = 0;  // of those, the files it holds
    uint64_t firstSample = 0, samples = 0;
};

constexpr const char* StretchManifestName = "manifest.txt";

std::string manifestText(const StretchManifest& m);
// False with what is wrong with the text.
bool parseManifest(const std::string& text, StretchManifest& m, std::string& error);

// The digest of the data folder entered: data.pak.gz and every file under
// data/, their names and bytes.
std::string dataDigest();

// --plan: the stretches `count` processes would render of `whole`, on
// stdout, a line or a JSON object each. Status 0, or 2 when there is no
// module to plan by.
int printStretchPlan(const DemoOptions& whole, const OfflineSettings& settings, int count, bool json);

// --fingerprint: the digest of a few fixed frames `run` renders, drawn by
// a process of its own, on stdout. 1 when they could not be rendered.
int printFingerprint(const std::function<int(const DemoOptions&)>& run);

// --stretch K/N: stretch `index` (from 1) of the plan for `count` into
// settings' capture folder, then its manifest naming `program`.
int renderPlannedStretch(const DemoOptions& whole, const OfflineSettings& settings, int index, int count,
                         const std::string& program, const std::function<int(const DemoOptions&)>& run);

// --join: the stretch folders checked against one another (2 and one line
// when they are not the stretches of one run), then joined into what
// `settings` asks for, at their frame rate, which must be `fps` unless that
// is 0 (1 when the join fails). Their frames are moved, not copied.
int joinStretches(const std::vector<std::string>& folders, OfflineSettings settings, int fps);
