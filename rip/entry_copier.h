#pragma once
// Copies one queue entry's ranges out of a title set into an output file, the
// way a rescue tool reads a damaged disc. The state of the copy is a
// RescueMap over the output's sectors; each pass takes the areas of one
// status and gives them another:
//
//   copy     non-tried: large blocks, range by range. Where source and
//            output allow it, a block is first copied inside the kernel
//            (extents shared on file systems that share them), in chunks
//            that grow while each is quick; what the kernel leaves (a read
//            error, a refusal) is read as below. A failed block, and the
//            growing skip past it while reads keep failing, become
//            non-trimmed, so the good data after a scratch comes first.
//   units    non-trimmed: 16-sector units past the page cache; a unit that
//            reads is finished, a failed one stays non-trimmed.
//   trim     non-trimmed runs of failed units: sector by sector in from both
//            edges until a sector fails (bad); what lies between is
//            non-scraped.
//   scrape   non-scraped next to a unit that partly read: that unit's other
//            sectors one by one.
//   account  what is still non-scraped is bad (a drive fails a unit whole).
//
// Bad sectors are zeros in the output, counted and listed by range. A copy
// given a map from an earlier run reads only what that map did not finish.
// When reads keep failing, the disc ahead is probed: a drive that reads
// nothing anywhere refuses the disc (DriveRefusesError), and the rip ends.
// The keep-going flag is honoured before every read.

#include "catalogue/cell_entry.h"
#include "rip/rescue_map.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class OutputFile;
class SectorSource;

// The rescue's policy numbers, in sectors.
struct RescueOptions {
    std::uint64_t block = 512;         // a read of the copy pass (at most the buffer)
    std::uint64_t unit = 16;           // a drive's error-correction block
    std::uint64_t maxSkip = 32768;     // the skip past failing reads doubles up to this (64 MiB)
    std::uint64_t probeEvery = 64;     // while reads keep failing, probe again after this many
    std::uint64_t kernelBlock = 32768; // a copy inside the kernel grows up to this (64 MiB)
};

class EntryCopier {
public:
    // What one entry's copy came to.
    struct Result {
        bool stopped = false;
        std::uint64_t unreadable = 0;       // sectors written as zeros after the rescue
        std::uint64_t missing = 0;          // sectors the source does not hold
        std::vector<SectorRange> badRanges; // the unreadable sectors (title set), merged
        std::uint64_t recovered = 0;        // sectors the map had not finished and now has
        // Output sectors the kernel copied, which never passed `passing`:
        // runs (first, count), in order.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> inKernel;
    };

    struct Hooks {
        std::function<bool()> keepGoing;
        std::function<void()> tick; // 511 sectors of a range handled by the copy pass
        // Optional: every read that succeeded, in any pass, with its first
        // title-set sector, as it goes to the output. fill: runs (first,
        // count) of sectors in it that are zeros standing for sectors the
        // source does not hold. Sectors never read do not pass here.
        std::function<void(std::uint64_t first, std::span<const std::byte> sectors,
                           std::span<const std::pair<std::size_t, std::size_t>> fill)>
            passing;
    };

    // buffer holds at least options.block sectors.
    EntryCopier(Hooks hooks, std::span<std::byte> buffer, RescueOptions options = {});

    // Copies the sectors of entry's ranges (at their places one after
    // another in out) that map does not call finished, and brings map up to
    // date. map covers entry.CopySectors() sectors. reserve: bytes of out to
    // reserve (OutputFile::Reserve) before the first block goes through
    // memory, so a full disk shows at once without the reservation keeping
    // a file system from sharing extents; 0 for none. Throws FileError when
    // the rip cannot go on (the output cannot be written, the disc is gone)
    // and DriveRefusesError when the drive reads nothing.
    Result Copy(const CellEntry& entry, SectorSource& source, OutputFile& out, RescueMap& map,
                std::uint64_t reserve = 0);

    // Failed reads so far, probes included: what a damaged disc cost.
    std::uint64_t FailedReads() const { return m_failedReads; }
    // Sectors asked of the source so far, failed reads and probes included.
    std::uint64_t SectorsRead() const { return m_sectorsRead; }

private:
    using Status = RescueMap::Status;
    // A range of the entry: where its sectors sit in the output and the title set.
    struct Segment {
        std::uint64_t out = 0, source = 0, count = 0, ticked = 0;
    };
    // Where output sector o comes from.
    struct Place {
        std::size_t segment = 0;
        std::uint64_t sector = 0; // title-set sector
        std::uint64_t left = 0;   // sectors from o to the end of its range
    };

    Place Locate(std::uint64_t o) const;
    // The output sectors of o's unit on the title set's grid, within o's range.
    std::uint64_t UnitStart(std::uint64_t o) const;
    std::uint64_t UnitEnd(std::uint64_t o) const;

    bool CopyPass();
    bool UnitPass();
    bool TrimPass();
    bool ScrapePass();
    void Account(Result& result);

    // Reads output sectors [o, o + count) (one range) into the buffer; on
    // success writes them out and marks them finished (what the source does
    // not hold, bad). Counts failures and watches for a refusing drive.
    bool ReadOk(std::uint64_t o, std::uint64_t count, bool uncached);
    // Has the kernel copy up to count sectors from output sector o (one
    // range) and marks what it copied finished; 0 when it copies nothing.
    std::uint64_t CopyInKernel(std::uint64_t o, std::uint64_t count);
    void ReserveNow();
    // One sector; bad when it fails.
    bool ReadOne(std::uint64_t o);
    void ProbeAhead(std::uint64_t from, const std::string& path);
    void WriteZeros(std::uint64_t o, std::uint64_t count);
    // The copy pass is done with [o, o + count) of one range: ticks it owes.
    void Advance(std::uint64_t o, std::uint64_t count);
    bool KeepGoing() const { return m_hooks.keepGoing(); }

    Hooks m_hooks;
    std::span<std::byte> m_buffer;
    RescueOptions m_options;
    std::uint64_t m_failedReads = 0;
    std::uint64_t m_sectorsRead = 0;
    std::uint64_t m_failedInARow = 0; // across entries: a refusing drive fails every one
    std::uint64_t m_kernelBlock;      // across entries: what a quick kernel copy grew to

    // The copy under way.
    std::vector<Segment> m_segments;
    std::vector<RescueMap::Area> m_missing; // output sectors the source does not hold
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_inKernel;
    bool m_kernel = false;       // copies inside the kernel are tried
    std::uint64_t m_reserve = 0; // bytes to reserve before the first write from memory
    SectorSource* m_source = nullptr;
    OutputFile* m_out = nullptr;
    RescueMap* m_map = nullptr;
};
