#pragma once
// `velmora-rip thumb ROOT TITLESET VOB:CELL -o FILE`: the first picture of
// a cell as a PNG or JPEG file, as FILE's name asks, the same picture the
// Open dialog shows.

#include "catalogue/cell_entry.h"
#include "thumb/cell_thumbnail.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class FileLayer;

struct ThumbRequest {
    std::uint16_t vob = 0;
    std::uint8_t cell = 0;
    std::string output;
    PictureFormat format = PictureFormat::Png; // what output's name asks for
    int width = 160;
};

// The picture of the request's cell of catalogue, title set titleSet read
// below sourceRoot (with its trailing slash) through files; vob and cell
// must be set. Returns an exit
// status: 0 written; 1 no such cell, no picture in it, or the file cannot be
// written.
int RunThumb(FileLayer& files, const std::string& sourceRoot, const std::string& titleSet,
             const CellList& catalogue, const ThumbRequest& request, std::ostream& err);
