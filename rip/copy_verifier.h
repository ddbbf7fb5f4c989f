#pragma once
// Checks a cell's output file on its own, long after the disc is gone. The
// file's name gives the (VOB id, cell id) it should hold; every navigation
// pack in it must name them, and each pack's title-set sector must lie as
// far after the previous pack's as the two lie apart in the file, except
// after a VOBU of an interleaved unit: such a cell is stored on the disc in
// pieces between other cells' pieces, and its copy jumps there. The file
// must not end before the VOBU of its last navigation pack does. Scrambled
// sectors and sectors that are all zeros are counted.

#include "platform/sha256.h"
#include "rip/check_report.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

class FileLayer;

class CopyVerifier {
public:
    CopyVerifier(std::uint16_t vobId, std::uint8_t cellId);

    // The file's next whole sectors, in order.
    void Feed(std::span<const std::byte> sectors);
    // Whether any sector fed so far starts with an MPEG pack.
    bool HoldsProgramStream() const { return m_packs > 0; }
    // What the file says; oddBytes: bytes after its last whole sector.
    CheckReport Finish(std::uint64_t oddBytes = 0) const;

    struct Outcome {
        enum class Kind {
            Agrees,
            Disagrees,
            Failed, // unreadable, no cell in the name, or no program stream
        };
        Kind kind = Kind::Failed;
        std::string error; // for Failed: the file and why
        std::uint16_t vobId = 0;
        std::uint8_t cellId = 0;
        CheckReport report;
        // SHA-256 of the whole file, as sha256sum gives it; empty for a
        // file that ends in a partial sector.
        std::string digest;
    };
    // Reads the file at path through files and checks it.
    // progress, when given, is told the bytes checked so far and the file's size.
    static Outcome
    VerifyFile(FileLayer& files, const std::string& path,
               const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});

private:
    void Check(std::span<const std::byte> sector);

    std::uint16_t m_vobId;
    std::uint8_t m_cellId;
    std::uint64_t m_at = 0; // file sector of the next sector fed
    std::uint64_t m_packs = 0;
    CheckReport m_report;
    Sha256 m_sha; // of every sector fed
    // The last navigation pack: where it lies in the file, what it names.
    std::optional<std::uint64_t> m_lastAt;
    std::uint64_t m_lastLbn = 0;
    std::uint64_t m_lastEnd = 0; // file sector after the last pack's VOBU
    bool m_lastInterleaved = false;
    // Packs whose sector does not follow from the one before, and the first.
    std::uint64_t m_jumps = 0;
    std::uint64_t m_jumpAt = 0, m_jumpNamed = 0, m_jumpDue = 0;
};
