// One offline run's life cycle as main and the stretches of --jobs share it:
// settings refused before anything runs, a run refused before its first
// frame leaving nothing, a finished one ended with its files, and a stop
// signal turned into its status, its line said only when asked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/stop_signals.h"
#include "shell/offline_run.h"

namespace {

class OfflineRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("brastelwick-offline-run-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        settings_.fps = 10;
        settings_.capture.directory = (dir_ / "shots").string();
    }
    void TearDown() override
    {
        resetStopSignals();
        std::filesystem::remove_all(dir_);
    }

    bool holdsSound() const { return std::filesystem::exists(dir_ / "shots" / "audio.wav"); }

    // A run of a few frames of silence that ends with `status`, after
    // `signal` when it is not 0.
    std::function<int()> frames(int status, int signal = 0)
    {
        return [this, status, signal] {
            ++runs_;
            if (!soundInit(44100, 64, 2)) return 1;
            for (int i = 0; i < 3; ++i) {
                if (i == 1 && signal != 0) std::raise(signal);
                swapAppBuffers();
            }
            soundClose();
            return status;
        };
    }

    std::filesystem::path dir_;
    OfflineSettings settings_;
    int runs_ = 0;
};

TEST_F(OfflineRunTest, RefusedSettingsRunNothing)
{
    settings_.fps = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(runOffline(settings_, frames(0), StopLine::Said), 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs_, 0);
    EXPECT_NE(said.find("brastelwick: frame rate 0 is out of range"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "shots"));
}

// The status a run ends with is the run's, and only a finished run (any
// status but 2) leaves its capture.
TEST_F(OfflineRunTest, ARunRefusedLeavesNothingAndOthersAreEnded)
{
    for (const int status : {0, 2, 1}) {
        SCOPED_TRACE(status);
        std::filesystem::remove_all(dir_ / "shots");
        EXPECT_EQ(runOffline(settings_, frames(status), StopLine::Said), status);
        EXPECT_EQ(holdsSound(), status != 2);
    }
    EXPECT_EQ(runs_, 3);
}

// A signal during the run ends it as 128 + n, whatever the run returned;
// the line saying what it left is main's, not a stretch's.
TEST_F(OfflineRunTest, AStopSignalIsTheStatusAndItsLineIsSaidWhenAsked)
{
    struct Case {
        StopLine line;
        int signal;
    };
    for (const Case& c : std::vector<Case>{{StopLine::Said, SIGTERM}, {StopLine::Unsaid, SIGINT}}) {
        SCOPED_TRACE(c.signal);
        std::filesystem::remove_all(dir_ / "shots");
        forgetStopSignal();
        testing::internal::CaptureStderr();
        const int status = runOffline(settings_, frames(0, c.signal), c.line);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 128 + c.signal);
        EXPECT_EQ(said.find("brastelwick: interrupted by " + stopSignalName(c.signal)) != std::string::npos,
                  c.line == StopLine::Said)
            << said;
    }
    forgetStopSignal();
    std::filesystem::remove_all(dir_ / "shots");
    testing::internal::CaptureStderr();
    EXPECT_EQ(runOffline(settings_, frames(0), StopLine::Said), 0) << "a run after them is not stopped";
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("interrupted"), std::string::npos);
}

}  // namespace
