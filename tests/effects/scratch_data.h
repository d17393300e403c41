// ScratchData: a scratch folder made the working directory while it lives,
// so a scene's load finds the files a test writes under "data/" there.
// Removed again, with everything in it, when the helper goes.
// Depends on: the C++ standard library and POSIX getpid.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ScratchData {
public:
    // stem names the folder, so leftovers tell whose they are.
    explicit ScratchData(const std::string& stem)
    {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               (stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(dir_ / "data");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~ScratchData()
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;

    // Writes a file at a path relative to the folder, making its folders.
    void write(const std::string& path, const std::vector<char>& bytes) const
    {
        const std::filesystem::path file = dir_ / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void remove(const std::string& path) const { std::filesystem::remove(dir_ / path); }

private:
    std::filesystem::path dir_, previous_;
};
