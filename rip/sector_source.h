#pragma once
// Where a copy reads its sectors from: a title set's VOB parts on a disc, or
// a table in memory for tests of the rescue passes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class SectorSource {
public:
    // What came of one read.
    struct ReadResult {
        // A medium error (a bad sector somewhere in the block): the buffer
        // holds nothing usable.
        bool unreadable = false;
        // Sectors the source does not hold (past the end of the last part,
        // or of a part that shrank), returned as zeros.
        std::size_t missing = 0;
        // Where those are in the block: runs of (first sector, count).
        std::vector<std::pair<std::size_t, std::size_t>> missingAt;
        // The file a medium error came from.
        std::string path;
    };

    virtual ~SectorSource() = default;
    // Fills buf (count * 2048 bytes) with sectors [first, first + count).
    // Errors other than a medium error throw FileError. uncached reads past
    // the page cache and its read-ahead.
    virtual ReadResult Read(std::uint64_t first, std::size_t count, std::span<std::byte> buf,
                            bool uncached) = 0;
    virtual std::uint64_t TotalSectors() const = 0;
};
