// libFuzzer target: the command line parser over arbitrary argument lists,
// the input split into arguments at NUL bytes. Depends on shell_core
// (command_line).
#include <cstdint>
#include <string>
#include <vector>

#include "shell/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{"brastelwick"};
    std::string current;
    for (size_t i = 0; i < size && arguments.size() < 64; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    CommandLine line;
    std::string error;
    parseCommandLine(static_cast<int>(arguments.size()), argv.data(), line, error);
    return 0;
}
