#pragma once
// Copies one queue entry's runs of sectors out of a title set into an output file, the
// way a rescue tool reads a damaged disc. A drive reads and corrects a disc
// in error-correction blocks of 16 sectors on the disc's own numbering, and
// a read that touches a block it cannot correct fails whole; the passes
// follow that grid (SectorSource::BlockOf). The state of the copy is a
// RescueMap over the output's sectors; each pass takes the areas of one
// status and gives them another:
//
//   copy     non-tried: large reads ending on block boundaries, range by
//            range. Where source and output allow it, a stretch is first
//            copied inside the kernel (extents shared on file systems that
//            share them), in chunks that grow while each is quick. After a
//            failure, reads drop to one block and grow back only while the
//            cell's budget of failed multi-block reads allows: such a
//            failure says nothing about any one block in it. A failed read
//            of several blocks, and the growing skip past it while reads
//            keep failing, become non-trimmed, so the good data after a
//            scratch comes first; a failed read of one block is that
//            block's own.
//   blocks   non-trimmed: one read per block; a block that fails is bad.
//   sectors  (RescueOptions::singleSectors) the blocks that failed are
//            non-scraped first, and their sectors read one by one: some
//            drives return part of a block.
//   retries  (RescueOptions::retries, GNU ddrescue's -r) each bad block
//            read again, up to that many times: a weak drive reads some
//            blocks after failing once or twice. A drive read through
//            pass-through (SectorSource::Steer) reads the passes before
//            with its own retries cut, so a bad block costs a fraction of
//            a second; this pass puts them back, at a lower speed, and
//            runs once for such a drive even when no retries are asked
//            (SectorSource::OwesLastPass): weak blocks read there.
//
// So a sector is called bad only when a read of its own block, or of it
// alone, failed, and a damaged cell costs about one failed read per bad
// block. Bad sectors are zeros in the output, counted and listed by range.
// A copy given a map from an earlier run reads only what that map did not
// finish, each listed block once. When reads keep failing, the drive is
// asked for a block it read before, then for the disc ahead: a drive that
// reads nothing anywhere refuses the disc (DriveRefusesError), and the rip
// ends; a drive that reads anywhere (the title set's first block, a block
// read earlier in this run) does not. After the kernel meets a read error,
// the copy goes through memory until reads have grown back, so a scratch
// is not read twice over. The keep-going flag is honoured before every
// read. A drive that cannot go on (DriveHaltError, ReadSteering::halt) ends
// the copy as a Stop does, with the reason in the result.

#include "platform/file_error.h"
#include "platform/read_steering.h"
#include "platform/sector_run.h"
#include "rip/rescue_map.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class OutputFile;
class SectorSource;

// The rescue's policy numbers, in sectors.
struct RescueOptions {
    std::uint64_t block = 512; // a read of the copy pass (at most the buffer)
    std::uint64_t unit = 16;   // a drive's error-correction block
    // Failed reads of several blocks a cell may spend before reads stay at
    // one block, and one more for every ten bad blocks found.
    std::uint64_t freeWideFailures = 12;
    bool singleSectors = false;        // read the sectors of failed blocks one by one
    unsigned retries = 0;              // reads of each bad block again, in a last pass
    std::uint64_t maxSkip = 32768;     // the skip past failing reads doubles up to this (64 MiB)
    std::uint64_t probeEvery = 64;     // while reads keep failing, probe again after this many
    std::uint64_t kernelBlock = 32768; // a copy inside the kernel grows up to this (64 MiB)
};

class EntryCopier {
public:
    // What one entry's copy came to.
    struct Result {
        bool stopped = false;
        std::uint64_t unreadable = 0;   // sectors written as zeros after the rescue
        std::uint64_t missing = 0;      // sectors the source does not hold
        std::vector<SectorRun> badRuns; // the unreadable sectors (title set), merged
        std::uint64_t recovered = 0;    // sectors the map had not finished and now has
        std::uint64_t badBlocks = 0;    // blocks whose own read failed in this run
        // Sectors an earlier file held (not zeros) that read differently now.
        std::uint64_t differed = 0;
        // Output sectors the kernel copied, which never passed `passing`, in order.
        std::vector<SectorRun> inKernel;
        // With stopped: the drive could not go on (another disc, a fault
        // inside it); the copy is kept as for a Stop, and the rip ends with this.
        std::optional<FileError> halt;
    };

    struct Hooks {
        std::function<bool()> keepGoing;
        std::function<void()> tick; // 511 sectors of a range handled by the copy pass
        // Optional: every read that succeeded, in any pass, with its first
        // title-set sector, as it goes to the output. fill: runs of sectors
        // in it (counted from its first) that are zeros standing for sectors the
        // source does not hold. Sectors never read do not pass here.
        std::function<void(std::uint64_t first, std::span<const std::byte> sectors,
                           std::span<const SectorRun> fill)>
            passing;
        // Optional: the cell's count of bad blocks, each time one is found.
        std::function<void(std::uint64_t)> badBlocks;
    };

    // buffer holds at least options.block sectors.
    EntryCopier(Hooks hooks, std::span<std::byte> buffer, RescueOptions options = {});

    // Copies the sectors of a cell's title-set runs (at their places one
    // after another in out) that map does not call finished, and brings map
    // up to date. map covers the runs' sectors. reserve: bytes of out to
    // reserve (OutputFile::Reserve) before the first block goes through
    // memory, so a full disk shows at once without the reservation keeping
    // a file system from sharing extents; 0 for none. kept: output sectors
    // that hold an earlier file's bytes not proved (sorted): a failed read
    // leaves them as they are, and a read that replaces them counts those
    // that differed. Throws FileError when
    // the rip cannot go on (the output cannot be written, the disc is gone)
    // and DriveRefusesError when the drive reads nothing.
    Result Copy(std::span<const SectorRun> runs, SectorSource& source, OutputFile& out,
                RescueMap& map, std::uint64_t reserve = 0, std::span<const SectorRun> kept = {});

    // Where what a drive read through pass-through says goes: each note
    // once (why it is not, what it does with its retries), and what it is
    // doing (waiting for it, the disc out).
    void HearDrive(std::function<void(const std::string&)> note,
                   std::function<void(ReadSteering::Doing)> doing) {
        m_driveNote = std::move(note);
        m_driveDoing = std::move(doing);
    }

    // Failed reads so far, probes included: what a damaged disc cost.
    std::uint64_t FailedReads() const { return m_failedReads; }
    // Sectors asked of the source so far, failed reads and probes included.
    std::uint64_t SectorsRead() const { return m_sectorsRead; }

private:
    using Status = RescueMap::Status;
    // One cell's copy: where its ranges sit, its map, and the passes over
    // it. What carries from cell to cell stays here.
    class CellCopy;
    // What a source is told of the pass it is in, and how it answers back.
    ReadSteering Steering(ReadSteering::Pass pass);

    Hooks m_hooks;
    std::span<std::byte> m_buffer;
    RescueOptions m_options;
    std::uint64_t m_failedReads = 0; // across entries, as FailedReads() tells
    std::uint64_t m_sectorsRead = 0;
    std::uint64_t m_failedInARow = 0; // across entries: a refusing drive fails every one
    std::uint64_t m_kernelBlock;      // across entries: what a quick kernel copy grew to
    // Across entries: a block the drive read, to ask again when reads keep
    // failing (title-set sector; none yet when the count is 0).
    std::uint64_t m_lastGood = 0, m_lastGoodCount = 0;
    const SectorSource* m_lastGoodSource = nullptr;
    std::function<void(const std::string&)> m_driveNote;
    std::function<void(ReadSteering::Doing)> m_driveDoing;
    std::optional<FileError> m_halt; // the drive's halt, for the cell in hand
};
