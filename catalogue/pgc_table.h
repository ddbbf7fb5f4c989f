#pragma once
// The title set's programme chain table (VTS_PGCIT): for each programme
// chain its programme map, its cell playback table (playing time, angle
// block marks) and its cell position table (which VOB id and cell id each
// playback cell plays).

#include "catalogue/play_time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct PlaybackCell {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    std::optional<PlayTime> time; // absent when the field is not a valid time
    std::uint8_t blockMode = 0;   // 0 none, 1 first, 2 inner, 3 last cell of a block
    std::uint8_t blockType = 0;   // 1: an angle block
};

struct ProgramChain {
    std::vector<std::uint8_t> programs; // entry cell of each programme, from 1
    std::vector<PlaybackCell> cells;    // in playback order
};

struct PgcTable {
    struct Chain {
        std::uint8_t vtsTitle = 0; // title of this title set the chain belongs to
        std::size_t body = 0;      // index into bodies
    };
    std::vector<Chain> chains;        // programme chain n is chains[n - 1]
    std::vector<ProgramChain> bodies; // each distinct chain once

    const ProgramChain& At(std::size_t pgcn) const { return bodies[chains[pgcn - 1].body]; }
};

// Decodes a whole VTS_PGCIT (header included). Throws IfoDamage when the
// table or one of its chains does not fit in its bytes, or a programme map
// names a cell the chain does not have. Search pointers that share a chain
// share its decoded body, so the result never outgrows the table.
PgcTable DecodePgcTable(std::span<const std::byte> table);
