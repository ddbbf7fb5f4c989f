#pragma once
// The title set's part-of-title table (VTS_PTT_SRPT): for each title of the
// title set, its chapters in order, each the programme chain and programme
// where the chapter starts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct PartOfTitle {
    std::uint16_t pgcn = 0; // programme chain, from 1
    std::uint16_t pgn = 0;  // programme of that chain, from 1
};

// Chapters of title set title t are result[t - 1]. Throws IfoDamage when a
// title's list lies outside the table or the offsets run backwards.
std::vector<std::vector<PartOfTitle>> DecodePttTable(std::span<const std::byte> table);
