#pragma once
// Where each sector of a cell's copy comes from: the cell's title-set runs
// laid one after another in the copy, in table order. Copy sector o lies in
// one piece, and its title-set sector is the piece's first plus o's offset
// into the piece. The rescue, the resume's check of an earlier copy and the
// check of the sectors that never passed through memory all place copy
// sectors by it.

#include "platform/sector_run.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CopyLayout {
public:
    // One run of the cell in the copy: its title-set sectors, and the copy
    // sector where the first of them lies.
    struct Piece {
        SectorRun source;
        std::uint64_t out = 0;
        SectorRun Out() const { return {out, source.count}; }
    };
    // Where copy sector o comes from.
    struct Place {
        std::size_t piece = 0;
        std::uint64_t sector = 0; // title-set sector
        std::uint64_t left = 0;   // sectors from o to the end of its piece
    };

    // Empty runs take no place.
    explicit CopyLayout(std::span<const SectorRun> runs);

    // o must be below Sectors().
    Place Locate(std::uint64_t o) const;
    std::uint64_t SectorOf(std::uint64_t o) const { return Locate(o).sector; }
    const std::vector<Piece>& Pieces() const { return m_pieces; }
    std::uint64_t Sectors() const { return m_pieces.empty() ? 0 : m_pieces.back().Out().End(); }

private:
    std::vector<Piece> m_pieces;
};
