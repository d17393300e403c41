// Reads the quads out of a gl_record call list: every glBegin(GL_QUADS) ...
// glEnd batch with its vertices and the colour and texture coordinate current
// at each one, as GL would see them.
// Depends on: tests/support/gl_record.h.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <vector>

#include "tests/support/gl_record.h"

struct RecordedVertex {
    double x, y;
    double s, t;
    double r, g, b, a;
};

struct RecordedBatch {
    size_t beginCall, endCall;  // indices into glrec::calls()
    std::vector<RecordedVertex> vertices;
};

inline std::vector<RecordedBatch> recordedQuadBatches()
{
    std::vector<RecordedBatch> batches;
    double colour[4] = {1, 1, 1, 1}, tex[2] = {0, 0};
    const auto& calls = glrec::calls();
    bool open = false;
    for (size_t i = 0; i < calls.size(); ++i) {
        const glrec::Call& c = calls[i];
        const std::vector<double>& v = c.name.ends_with("v") ? c.data : c.args;
        if (c.name == "glBegin" && c.args.at(0) == GL_QUADS) {
            batches.push_back({i, i, {}});
            open = true;
        } else if (c.name == "glEnd" && open) {
            batches.back().endCall = i;
            open = false;
        } else if (c.name.starts_with("glColor4f")) {
            for (int k = 0; k < 4; ++k) colour[k] = v.at(k);
        } else if (c.name.starts_with("glColor3f")) {
            for (int k = 0; k < 3; ++k) colour[k] = v.at(k);
            colour[3] = 1;
        } else if (c.name.starts_with("glTexCoord2f")) {
            tex[0] = v.at(0);
            tex[1] = v.at(1);
        } else if (c.name.starts_with("glVertex") && open) {
            batches.back().vertices.push_back({v.at(0), v.at(1), tex[0], tex[1], colour[0], colour[1], colour[2], colour[3]});
        }
    }
    return batches;
}
