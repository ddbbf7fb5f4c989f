#pragma once
// Checks one cell's copy against the disc's own navigation packs, fed the
// sectors as they pass through memory on their way to the output, so the
// check costs no second read: each range the table gives for the cell must
// start with a navigation pack (a cell starts at a VOBU), and every
// navigation pack must name the cell's VOB id and cell id and the
// title-set sector it was read from, and each range must end where the
// VOBU of its last navigation pack ends (a range that stops inside a VOBU
// gives a copy without the VOBU's tail). Sectors whose scrambling bits are
// set are counted.
//
// Sectors may come in any order and in pieces (a rescue pass fills holes
// late). Sectors that never come, and zeros standing in for sectors that
// were not read, are skipped: they say nothing about the table.

#include "platform/sector_run.h"
#include "rip/check_report.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

class CellCheck {
public:
    // A copy of (vobId, cellId) made of these title-set runs, in order.
    CellCheck(std::uint16_t vobId, std::uint8_t cellId, std::vector<SectorRun> runs);

    // Runs of sectors in a block, counted from its first sector.
    using Runs = std::span<const SectorRun>;

    // Sectors (whole 2048-byte sectors) read from title-set sector first on.
    // fill: the runs of them that are zeros standing for sectors the disc
    // did not give; they are skipped.
    void Feed(std::uint64_t first, std::span<const std::byte> sectors, Runs fill = {});

    // Reads title-set sectors from `sector` on, the copy's from copySector
    // on, into buf (up to its size, in whole sectors): how many it read from
    // the first on, 0 when the first cannot or should not be read.
    using ReadSectors = std::function<std::size_t(std::uint64_t sector, std::uint64_t copySector,
                                                  std::span<std::byte> buf)>;
    // For sectors that never pass through memory (a copy inside the kernel):
    // reads just the navigation packs, one read per VOBU that also brings
    // the pack after it, stepping from each pack to the next by the pack's
    // own end address. Past a sector that is none it reads on in blocks
    // until a pack is found, checking what it reads; past a sector that is
    // not read, sector by sector. Only when a pack after a navigation pack
    // (or any sector read) is scrambled is every sector read, to count the
    // scrambled ones.
    void CheckNavigationOnly(const ReadSectors& read);

    // The title VOBs hold sectors [0, sectors): a VOBU that runs past their
    // end is cut by the disc, not by the table, and what it lacks there is
    // reported as sectors past the VOBs, not as a range ending inside it.
    void SetTitleVobEnd(std::uint64_t sectors) { m_titleVobEnd = sectors; }

    // What the sectors fed so far say.
    CheckReport Finish() const;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The run holding a title-set sector (its index, or kNone), and the
    // first sector past it where that may change.
    struct Holding {
        std::size_t run;
        std::uint64_t until;
    };
    Holding RunHolding(std::uint64_t s) const;
    // run: the one holding s (kNone: none); runStart: s is its first sector.
    void Check(std::uint64_t s, std::span<const std::byte> sector, std::size_t run, bool runStart);

    std::uint16_t m_vobId;
    std::uint8_t m_cellId;
    std::vector<SectorRun> m_runs;
    // Per run (as m_runs): the last navigation pack fed in it and the
    // last sector of its VOBU, both title-set sectors; none fed: no end.
    struct LastVobu {
        std::uint64_t pack = 0, end = 0;
        bool seen = false;
    };
    std::vector<LastVobu> m_lastVobu;
    std::uint64_t m_titleVobEnd = UINT64_MAX;
    // The runs that are not empty, as indexes into m_runs in the order of
    // their first sectors: runs never overlap, so the one holding a sector
    // is the last to start at or before it.
    std::vector<std::size_t> m_byFirst;
    CheckReport m_report;
    // Navigation packs that name another sector than they were read from.
    std::uint64_t m_wrongAddress = 0;
    std::uint64_t m_wrongReadAt = 0, m_wrongNamed = 0; // the first of them
};
