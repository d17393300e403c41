// Shared by the toolkit's unit tests: a fixture that starts every case with
// empty GL and DevIL call lists and a Renderer in its start-up state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/renderer.h"
#include "tests/support/gl_record.h"
#include "tests/support/il_record.h"

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        *theRenderer = Renderer();
        glrec::reset();
        ilrec::reset();
    }
};

using Texts = std::vector<std::string>;
