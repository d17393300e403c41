// What GroupNode::loadNaf tells a caller that asks (nafinfo, tests), and the
// release of the materials it creates. Depends on render (Material).
#pragma once

#include <vector>

class Material;

struct NafLoadReport {
    int materialCount = 0;             // M of the "OBJC" header
    std::vector<Material*> materials;  // the table: entry i, null where no record filled it
    int meshesAdded = 0;               // children appended to the node
    int problems = 0;                  // diagnostic lines written to stderr
};

// Materials made by the loader live until the program ends; tests and the
// fuzz target free them with this, once no mesh points at them any more.
void releaseNafMaterials();
