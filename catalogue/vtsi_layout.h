#pragma once
// The header of a title set's information file (VTS_nn_0.IFO, after its
// "DVDVIDEO-VTS" mark): where its fields lie, as byte offsets from the
// file's start. Each is a big-endian 32-bit number; a table pointer holds
// the table's sector, counted from the file's start.

#include <cstddef>

namespace vtsi_layout {

inline constexpr std::size_t kTitleSetLastSector = 0x0C; // of the whole title set
inline constexpr std::size_t kIfoLastSector = 0x1C;      // of this file
inline constexpr std::size_t kTitleVobStart = 0xC4;      // the title VOBs' first sector

// Table pointers.
inline constexpr std::size_t kPttPointer = 0xC8;           // part-of-title table
inline constexpr std::size_t kPgcitPointer = 0xCC;         // programme chain table
inline constexpr std::size_t kMenuPgciPointer = 0xD0;      // the menus' programme chains
inline constexpr std::size_t kTimeMapPointer = 0xD4;       // time map table
inline constexpr std::size_t kMenuCellTablePointer = 0xD8; // the menus' cell address table
inline constexpr std::size_t kMenuVobuMapPointer = 0xDC;   // the menus' VOBU address map
inline constexpr std::size_t kCellTablePointer = 0xE0;     // cell address table
inline constexpr std::size_t kVobuMapPointer = 0xE4;       // VOBU address map

// The header up to the end of its last table pointer: what a reader of
// these fields needs whole.
inline constexpr std::size_t kHeaderSize = 0xE8;

} // namespace vtsi_layout
