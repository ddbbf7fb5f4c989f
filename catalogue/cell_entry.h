#pragma once
// One (VOB id, cell id) pair of a title set with the sector ranges its cell
// address table gives for it. Catalogue and queue each own their entries;
// queuing an entry copies it.
//
// A table row's range becomes a run of sectors once, as it is added (its
// last sector included); Make and AddRange are the only writers of an
// entry's ranges. The entry also keeps them as the table gives them, first
// and last sector (m_dwStart, m_dwEnd, m_extra), for the views' sizes and
// the progress message's entry size; everything that reads or places
// sectors works on the runs (Runs, RunsWithinVobs).

#include "platform/sector_run.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CellEntry {
    // A catalogue entry for the first table row of a pair; first is not
    // empty, and lies below sector 2^32, as a row's sectors do.
    static std::unique_ptr<CellEntry> Make(const std::string& titleSet, std::uint16_t vobId,
                                           std::uint8_t cellId, SectorRun first);
    // Merges a further table row of the same pair, as Make's first.
    void AddRange(SectorRun run);

    std::uint16_t m_nVobId = 0;
    std::uint8_t m_nCellId = 0;
    std::uint32_t m_dwStart = 0;
    std::uint32_t m_dwEnd = 0;
    std::uint32_t m_dwSectors = 0;      // m_dwEnd - m_dwStart
    std::vector<std::uint32_t> m_extra; // further ranges, flat: start, end, start, end...
    std::uint32_t m_dwExtraSectors = 0; // sum of (end - start) over m_extra
    std::int32_t m_bDone = 0;           // set by the worker once copied whole
    std::string m_strTitleSet;          // VTS_01_0
    // The title VOBs' size in sectors, as the title set's information file
    // gives it; 0 when not known, and then no range is cut at it.
    std::uint64_t m_titleVobSectors = 0;

    // The title-set number: characters 5 and 6 of the title-set name (01).
    std::string TitleSetNumber() const;
    // "video%s_%02d_%02d": the entry name and its output file's base name.
    std::string Name() const;
    // Name() + ".vob": the name of the entry's output file.
    std::string FileName() const;
    // m_dwSectors + m_dwExtraSectors, as the views count it.
    std::uint32_t DisplaySectors() const;
    // The sectors the table names for the pair: every run's.
    std::uint64_t CopySectors() const;
    // "%dM": whole megabytes of 512 sectors.
    std::string SizeText() const;
    // Every range in table order, the first one included.
    const std::vector<SectorRun>& Runs() const { return m_runs; }
    // A queue entry: an independent copy with m_bDone clear.
    std::unique_ptr<CellEntry> CopyForQueue() const;

    // The sectors of the ranges that lie at or past the title VOBs' end.
    std::uint64_t SectorsPastVobs() const;
    // The runs cut at the title VOBs' end: what a copy reads and writes, one
    // after another. A run wholly past it becomes an empty one, so the runs
    // keep their number and order.
    std::vector<SectorRun> RunsWithinVobs() const;
    // The sectors of those: the size of the entry's copy.
    std::uint64_t SectorsWithinVobs() const;

private:
    std::vector<SectorRun> m_runs;
};

// A catalogue or a queue: entries in their order, each owned by the list.
using CellList = std::list<std::unique_ptr<CellEntry>>;

// The first entry of list with this pair, or null.
CellEntry* FindCellEntry(const CellList& list, std::uint16_t vobId, std::uint8_t cellId);

// The title-set number: characters 5 and 6 of a title-set name (01 of
// VTS_01_0); empty for a name too short to hold one.
std::string TitleSetNumber(std::string_view titleSetName);
// "video%s_%02d_%02d" for a title-set name, VOB id and cell id.
std::string EntryName(const std::string& titleSet, unsigned vobId, unsigned cellId);
// (VOB id, cell id) from an output file's name (video01_02_03.vob, any
// folder before it), or nothing when the name gives none.
std::optional<std::pair<std::uint16_t, std::uint8_t>> CellOfFileName(std::string_view path);
// "%dM" for a sector count.
std::string MegabyteText(std::uint32_t sectors);
