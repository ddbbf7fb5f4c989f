#pragma once
// What libdvdread makes of a title set, asked of the test-only velmora-oracle
// program and parsed into types: the cell address table's rows, the bytes of
// sectors, and each played cell's time, angle and chapters. Every test that
// compares against libdvdread goes through here.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace oracle {

// The oracle failed; what() holds its command and what it wrote to stderr.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Range {
    std::uint32_t start = 0;
    std::uint32_t last = 0; // inclusive
    bool operator==(const Range&) const = default;
};

// One row of a cell address table.
struct CellRow {
    unsigned vob = 0;
    unsigned cell = 0;
    Range sectors;
};

// A (VOB id, cell id) pair with its rows' ranges in table order.
struct Cell {
    unsigned vob = 0;
    unsigned cell = 0;
    std::vector<Range> ranges;
};

struct Chapter {
    unsigned title = 0; // the disc's title number
    unsigned chapter = 0;
    bool operator==(const Chapter&) const = default;
};

// A cell some programme chain plays.
struct CellFacts {
    unsigned vob = 0;
    unsigned cell = 0;
    std::uint64_t frames = 0; // the time code of its first playback entry
    std::string fps;          // "25" or "29.97", as the oracle writes it
    unsigned angle = 0;       // 0: not in an angle block
    std::vector<Chapter> chapters;
};

// Rows grouped by (VOB id, cell id) in order of first appearance: the
// catalogue a title set's table makes.
std::vector<Cell> GroupByCell(std::span<const CellRow> rows);

class Client {
public:
    Client(); // the velmora-oracle of this build
    explicit Client(std::string program);

    // root: a folder holding VIDEO_TS, or a disc image.
    std::vector<CellRow> Cells(const std::string& root, int titleSet) const;
    // Sectors of title set titleSet's title VOBs, range after range.
    std::string Read(const std::string& root, int titleSet, std::span<const Range> ranges) const;
    std::string Read(const std::string& root, int titleSet, Range sectors) const;
    std::vector<CellFacts> Facts(const std::string& root, int titleSet) const;

private:
    std::string Run(const std::vector<std::string>& args) const;

    std::string m_program;
};

} // namespace oracle
