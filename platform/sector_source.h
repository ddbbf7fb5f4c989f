#pragma once
// Where a copy reads its sectors from: a title set's VOB parts on a disc, or
// a table in memory for tests of the rescue passes. Sources that are files
// can also have the kernel copy their sectors to an output.

#include "platform/read_steering.h"
#include "platform/sector_run.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class OutputFile;

class SectorSource {
public:
    // What came of one read.
    struct ReadResult {
        // A medium error (a bad sector somewhere in the block): the buffer
        // holds nothing usable.
        bool unreadable = false;
        // Sectors the source does not hold (past the end of the last part,
        // or of a part that shrank), returned as zeros: where they are in
        // the block, counted from its first sector.
        std::vector<SectorRun> missingAt;
        // The file a medium error came from.
        std::string path;
    };

    virtual ~SectorSource() = default;
    // Fills buf (count * 2048 bytes) with sectors [first, first + count).
    // Errors other than a medium error throw FileError. uncached reads past
    // the page cache and its read-ahead.
    virtual ReadResult Read(std::uint64_t first, std::size_t count, std::span<std::byte> buf,
                            bool uncached) = 0;
    // The same through the page cache. Not virtual: an override's default
    // argument would be the static type's, not the object's.
    ReadResult Read(std::uint64_t first, std::size_t count, std::span<std::byte> buf) {
        return Read(first, count, buf, false);
    }
    virtual std::uint64_t TotalSectors() const = 0;

    // The title-set sectors of the error-correction block of unit sectors
    // that holds sector s, as far as it lies in s's part. Drives read and
    // fail whole blocks on the disc's own sector numbers; where the source
    // does not know where its sectors lie on the disc (a folder on a hard
    // disk), blocks follow the title set's numbering.
    virtual SectorRun BlockOf(std::uint64_t s, std::uint64_t unit) const {
        return {s - s % unit, unit};
    }

    // The pass a copy is in, as InputFile::Steer.
    virtual void Steer(const ReadSteering& steering) { (void)steering; }
    // As InputFile::OwesLastPass.
    virtual bool OwesLastPass() const { return false; }

    // Whether CopyTo can put sectors in place without them passing through
    // memory (a copy inside the kernel).
    virtual bool CopiesInKernel() const { return false; }
    // Copies sectors [first, first + count) to out at byte outPos that way.
    // Returns how many, from first on, are in place: fewer where it cannot
    // go on (a read error, the end of the source, a refusal), and the caller
    // reads the rest. Throws FileError as out's writes do.
    virtual std::uint64_t CopyTo(std::uint64_t first, std::uint64_t count, OutputFile& out,
                                 std::uint64_t outPos) {
        (void)first, (void)count, (void)out, (void)outPos;
        return 0;
    }
};
