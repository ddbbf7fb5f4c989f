#pragma once
// Builds information files with programme chain, part-of-title and title
// tables, for the facts readers' tests: a VTSI with VTS_PTT_SRPT and
// VTS_PGCIT, a VMGI with TT_SRPT. Each table sits in sectors of its own.

#include "catalogue/cell_table_reader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SynthCell {
    std::uint16_t vob;
    std::uint8_t cell;
    std::uint32_t time;     // the dvd_time bytes, see Time25/Time30
    std::uint8_t flags = 0; // first byte of the cell playback entry (block mode, type)
};

struct SynthPgc {
    std::uint8_t vtsTitle;
    std::vector<std::uint8_t> programs; // entry cells, from 1
    std::vector<SynthCell> cells;
};

// BCD time codes with the frame-rate bits: 25 and 29.97 frames a second.
std::uint32_t Time25(unsigned h, unsigned m, unsigned s, unsigned f);
std::uint32_t Time30(unsigned h, unsigned m, unsigned s, unsigned f);

// Block bits of a cell in an angle block: first, inner, last.
inline constexpr std::uint8_t kAngleFirst = 0x50, kAngleInner = 0x90, kAngleLast = 0xD0;

std::string BuildPgcit(const std::vector<SynthPgc>& chains);
// titles[t]: the (pgcn, pgn) of each chapter of title set title t + 1.
std::string
BuildPttSrpt(const std::vector<std::vector<std::pair<std::uint16_t, std::uint16_t>>>& titles);
// titles[i]: (title set, title in it) of disc title i + 1.
std::string BuildTtSrpt(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& titles);

struct IfoLayout {
    std::string bytes;
    std::vector<std::size_t> tableAt; // byte position of each table, in the order given
};
// An information file with the 12-byte mark and each table at the next free
// sector from 1, its sector number stored at its pointer position.
IfoLayout BuildIfoFile(const std::string& mark,
                       const std::vector<std::pair<std::uint32_t, std::string>>& tables);

// Overwrites a big-endian field.
void Put16(std::string& bytes, std::size_t pos, std::uint16_t value);
void Put32(std::string& bytes, std::size_t pos, std::uint32_t value);

// Reads a string as a file.
ReadAtFn ReaderOver(const std::string& bytes);
