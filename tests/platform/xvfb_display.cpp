// Depends on POSIX processes and pipes, and on xwininfo and xdotool for the
// windows.
#include "tests/platform/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// Runs a private X server as a child process and drives it through external tools. The constructor
// spawns Xvfb and waits on a pipe for its display number, which becomes name_. The other methods
// build shell commands around that name and give an empty or zero result while it is empty. The
// destructor stops the server through pid_.
extern char** environ;

XvfbDisplay::XvfbDisplay(int width, int height) : width_(width), height_(height)
{
    int report[2];
    if (pipe(report) != 0) return;
    // Xvfb writes the display number it chose to the descriptor it is given.
    const std::string fd = std::to_string(report[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    // The pointers lead into words, which must stay unchanged until the spawn returns.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that exits early gives end of file instead of a
    // wait for the timeout.
    close(report[1]);
    if (!started) {
        // A failed spawn leaves the pid unspecified, and the destructor relies on -1 to skip the
        // kill.
        pid_ = -1;
        close(report[0]);
        return;
    }
    std::string number;
    pollfd wait{report[0], POLLIN, 0};
    char c = 0;
    // A few seconds at most; the number ends with a newline.
    while (poll(&wait, 1, 10000) > 0 && read(report[0], &c, 1) == 1 && c != '\n') number += c;
    close(report[0]);
    // Only the newline proves the number complete: "12" cut off before it leaves name_ empty.
    if (!number.empty() && c == '\n') name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay()
{
    // kill() with -1 would signal every process it may reach.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child so that no zombie remains.
    waitpid(pid_, &status, 0);
}

std::vector<uint8_t> XvfbDisplay::screenshot() const
{
    if (name_.empty()) return {};
    const std::string command = "ffmpeg -v error -f x11grab -video_size " + std::to_string(width_) + "x" +
                                std::to_string(height_) + " -i " + name_ +
                                " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    std::FILE* grab = popen(command.c_str(), "r");
    if (!grab) return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3);
    const size_t got = std::fread(rgb.data(), 1, rgb.size(), grab);
    // pclose comes first in the test, so the pipe is closed even after a short read.
    const bool ok = pclose(grab) == 0 && got == rgb.size();
    return ok ? rgb : std::vector<uint8_t>{};
}

unsigned long XvfbDisplay::windowNamed(const std::string& name) const
{
    if (name_.empty()) return 0;
    // Lines of the tree: "  ID "NAME": ("INSTANCE" "CLASS")  GEOMETRY".
    const std::string command = "xwininfo -display " + name_ + " -root -tree -int 2>/dev/null";
    std::FILE* tree = popen(command.c_str(), "r");
    if (!tree) return 0;
    // The quotes force a whole match: "Demo" does not find "Demo 2".
    const std::string quoted = "\"" + name + "\"";
    unsigned long found = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, tree)) {
        std::istringstream words(line);
        unsigned long id = 0;
        // After a match the loop reads on, so xwininfo can finish writing. -int prints decimal
        // ids, which >> parses.
        if (found == 0 && std::string(line).find(quoted) != std::string::npos && words >> id) found = id;
    }
    pclose(tree);
    return found;
}

bool XvfbDisplay::sendKey(unsigned long window, const std::string& key) const
{
    // Zero is windowNamed's "none", so its result can be passed straight in.
    if (name_.empty() || window == 0) return false;
    const std::string command = "DISPLAY=" + name_ + " xdotool key --window " + std::to_string(window) + " " + key +
                                " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
