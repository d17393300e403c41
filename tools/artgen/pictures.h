// The list of pictures the generator writes, grouped by the scene that
// shows them. Each scene's file adds its own entries. Depends on canvas.h
// and picture_file.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "picture_file.h"

namespace art {

struct Picture {
    std::string path;  // relative to the output folder, e.g. "data/boy/barra1.png"
    Format format;
    std::function<Canvas()> make;
    bool dither = true;  // off where exact colours matter (the keyed credits)
};

void addLoaderAndTitlePictures(std::vector<Picture>& list);
void addTunnelPictures(std::vector<Picture>& list);
void addBoyPictures(std::vector<Picture>& list);
void addCreditsPictures(std::vector<Picture>& list);
void addDeadlinePictures(std::vector<Picture>& list);
void addRoomPictures(std::vector<Picture>& list);
void addFinalePictures(std::vector<Picture>& list);

std::vector<Picture> allPictures();

// Pieces shared between scenes: the demo's name lettering (409 by 68) and
// the maker's word mark at any size.
Canvas makeDemoName(float scale = 1);
Canvas makeWordMark(int width, int height, float size);

// The program icon at one size (16 to 256 pixels).
Canvas makeIcon(int size);

// Debug aid: full-screen mock-ups of how the scenes layer the pictures.
void writeMockLayouts(const std::string& folder);

}  // namespace art
