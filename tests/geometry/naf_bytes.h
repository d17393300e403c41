// Test helpers: NAF files built byte by byte (the tests must not trust the
// writer they check), temporary files, loading with captured output, and
// the NAF tools run with theirs. Depends on gtest and the geometry library.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "geometry/naf_loader.h"
#include "render/color.h"

namespace nafbytes {

struct Triangle {
    uint32_t a, b, c;
};

class NafBytes {
public:
    NafBytes& tag(const char* fourChars) { return raw(fourChars, 4); }
    NafBytes& i32(int32_t v) { return raw(&v, 4); }
    NafBytes& u32(uint32_t v) { return raw(&v, 4); }
    NafBytes& f32(float v) { return raw(&v, 4); }
    NafBytes& color(const Color& c) { return f32(c.r).f32(c.g).f32(c.b).f32(c.a); }
    NafBytes& raw(const void* data, size_t n) {
        const auto* p = static_cast<const char*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }

    NafBytes& header(int32_t materials) { return tag("OBJC").i32(0x1234).i32(materials).i32(-7); }
    NafBytes& material(int32_t index, const Color& ambient, const Color& diffuse, const Color& specular,
                       float shininess) {
        return tag("MTRL").i32(index).color(ambient).color(diffuse).color(specular).f32(shininess).i32(0x5555);
    }
    // A material whose colours tell it apart: ambient (k, 0, 0), diffuse (0, k, 0), specular (0, 0, k).
    NafBytes& material(int32_t index, float k) {
        return material(index, {k, 0, 0, 1}, {0, k, 0, 1}, {0, 0, k, 1}, 10 * k);
    }
    NafBytes& select(int32_t index) { return tag("mTRL").i32(index); }
    NafBytes& mesh(const std::vector<MeshVertex>& vertices, const std::vector<Triangle>& triangles) {
        tag("MESH").i32(static_cast<int32_t>(vertices.size())).i32(static_cast<int32_t>(triangles.size()));
        for (const MeshVertex& v : vertices) raw(&v, sizeof v);
        for (const Triangle& t : triangles) u32(t.a).u32(t.b).u32(t.c);
        return *this;
    }
    // A one-triangle mesh whose vertices are marked with `mark`.
    NafBytes& triangleMesh(float mark = 1) {
        return mesh({vertex(mark, 0, 0), vertex(0, mark, 0), vertex(0, 0, mark)}, {{0, 1, 2}});
    }

    size_t size() const { return bytes.size(); }

    static MeshVertex vertex(float x, float y, float z) { return {0.25f, 0.75f, 0, 0, 1, x, y, z}; }

    std::vector<char> bytes;
};

// A file in the temporary folder, removed again when the helper goes.
class TempFile {
public:
    explicit TempFile(const std::string& stem) {
        static int counter = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("geometry_" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".naf"))
                    .string();
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write(const std::vector<char>& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }

private:
    std::string path_;
};

struct Loaded {
    bool ok = false;
    std::string out;  // standard output while loading
    std::string err;  // standard error while loading
    NafLoadReport report;
};

inline Loaded loadCaptured(GroupNode& node, const char* path, GroupNode::Echo echo = GroupNode::Echo::colours) {
    Loaded result;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.ok = node.loadNaf(path, &result.report, echo);
    result.err = testing::internal::GetCapturedStderr();
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs the program through the shell with the arguments as given.
inline ToolRun runTool(const std::string& program, const std::string& arguments) {
    TempFile out("tool_out"), err("tool_err");
    const std::string command = program + " " + arguments + " >" + out.path() + " 2>" + err.path();
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(out.path());
    run.err = slurp(err.path());
    return run;
}

inline Mesh* meshAt(const GroupNode& node, size_t i) { return dynamic_cast<Mesh*>(node.children.at(i)); }

// Frees what a load made: the meshes and the loader's materials.
inline void releaseLoaded(GroupNode& node) {
    for (SceneObject* child : node.children) delete child;
    node.children.clear();
    releaseNafMaterials();
}

}  // namespace nafbytes
