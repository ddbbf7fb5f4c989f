#pragma once
// Copies one queue entry's ranges out of a title set's VOB parts into an
// output file, the way a rescue tool reads a damaged disc:
//
// 1. In large blocks, range by range. A block that fails is zero-filled for
//    now and left pending; while reads keep failing, the skip past them
//    grows, and the good data after a scratch is copied first.
// 2. The pending areas, in 16-sector units past the page cache; where a run
//    of units stays unreadable, its edges are trimmed sector by sector so
//    that every readable sector next to the damage is kept.
//
// Whatever stays unreadable is zeros in the output, counted and listed by
// range. When reads keep failing, the disc ahead is probed: a drive that
// reads nothing anywhere ahead refuses the disc, and the rip ends. The
// keep-going flag is honoured between reads in both passes.

#include "catalogue/cell_entry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class OutputFile;
class VobSet;

class EntryCopier {
public:
    static constexpr std::uint64_t kUnit = 16; // sectors of a drive's error-correction block

    // What one entry's copy came to.
    struct Result {
        bool stopped = false;
        std::uint64_t unreadable = 0;       // sectors written as zeros after the rescue
        std::uint64_t missing = 0;          // sectors the parts on disc do not hold
        std::vector<SectorRange> badRanges; // the unreadable sectors, merged, in order
    };

    struct Hooks {
        std::function<bool()> keepGoing;
        std::function<void()> tick; // 511 sectors of a copy loop done
        // Optional: sectors read from title-set sector first on, on their
        // way to the output; holdsFill says zeros stand in some of them for
        // sectors the parts on disc do not hold. Sectors never read do not
        // pass here.
        std::function<void(std::uint64_t first, std::span<const std::byte> sectors, bool holdsFill)>
            passing;
    };

    // buffer holds at least VobSet::kMaxBlock sectors.
    EntryCopier(Hooks hooks, std::span<std::byte> buffer);

    // Copies entry's ranges from source into out, at their places one after
    // another. Throws FileError when the rip cannot go on (the output cannot
    // be written, the disc is gone or refuses reads).
    Result Copy(const CellEntry& entry, VobSet& source, OutputFile& out);

    // Failed reads so far, probes included: what a damaged disc cost.
    std::uint64_t FailedReads() const { return m_failedReads; }

private:
    // An area of the title set left for the second pass, and where it goes.
    struct Pending {
        std::uint64_t first = 0; // title-set sector
        std::uint64_t count = 0;
        std::uint64_t outSector = 0; // sector position in the output
    };

    bool FirstPass(const SectorRange& range, std::uint64_t outSector, VobSet& source,
                   OutputFile& out, Result& result);
    bool Rescue(const Pending& area, VobSet& source, OutputFile& out, Result& result);
    // One read; counts failures and watches for a drive that refuses the disc.
    bool ReadOk(VobSet& source, std::uint64_t first, std::size_t count, bool uncached,
                Result& result);
    void ProbeAhead(VobSet& source, std::uint64_t from, const std::string& path);
    void WriteSectors(OutputFile& out, std::uint64_t outSector, std::size_t count);
    void WriteZeros(OutputFile& out, std::uint64_t outSector, std::uint64_t count);
    void AddPending(std::uint64_t first, std::uint64_t count, std::uint64_t outSector);
    static void AddBad(Result& result, std::uint64_t first, std::uint64_t count);

    Hooks m_hooks;
    std::span<std::byte> m_buffer;
    std::vector<Pending> m_pending;
    std::uint64_t m_failedReads = 0;
    std::uint64_t m_failedInARow = 0; // across entries: a refusing drive fails every one
    std::string m_lastFailedPath;
};
