#pragma once
// The state of one cell's copy: every sector of the output file in one area
// or another, each area with the status a rescue pass gives it. The text
// form is a GNU ddrescue mapfile (positions and sizes in bytes of the output
// file, in hex), so ddrescue's own tools read it; comment lines record the
// disc and cell it belongs to, and the file it describes (its size and a
// digest of its finished sectors), so a map is checked against its file
// before it is believed. Written beside a damaged copy as NAME.vob.map.
//
// The areas live in an ordered tree: a change costs O(log n) plus the areas
// it swallows, so a rescue pass over a map of many areas stays linear.

#include "platform/sector_run.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FileLayer;

class RescueMap {
public:
    // ddrescue's status characters.
    enum class Status : char {
        Finished = '+',
        Bad = '-',
        NonTried = '?',
        NonTrimmed = '*',
        NonScraped = '/',
    };

    // A run of output sectors with one status.
    struct Area : SectorRun {
        Status status = Status::NonTried;
    };

    // What the map describes: the disc (its information file's SHA-256) and
    // the cell with its title-set runs. Empty runs place nothing: they are
    // neither written nor compared.
    struct Label {
        static constexpr const char* kNoDigest = "none"; // the information file did not read
        std::string digest;
        unsigned vob = 0;
        unsigned cell = 0;
        std::vector<SectorRun> runs;
        bool operator==(const Label& other) const;
    };

    // The file a map describes: its size in bytes and the digest of its
    // finished sectors (FinishedDigest in earlier_copy.h).
    struct FileMark {
        std::uint64_t size = 0;
        std::string digest;
    };

    // The most of a map's text that is read: a map of a whole film's cell is
    // a few kilobytes, and a map any larger is not believed.
    static constexpr std::uint64_t kMaxTextBytes = 16 << 20;

    RescueMap() = default;
    // sectors sectors, all with one status.
    RescueMap(std::uint64_t sectors, Status status, Label label);

    // Gives sectors [first, first + count) the status.
    void Set(std::uint64_t first, std::uint64_t count, Status status);
    // For a later run: bad (and non-scraped) areas become non-trimmed, to
    // be read again in units, trimmed and scraped.
    void RetryBad();
    Status At(std::uint64_t sector) const;
    // A snapshot of every area, in order.
    std::vector<Area> Areas() const;
    std::size_t AreaCount() const { return m_areas.size(); }
    // A snapshot of the areas with this status, in order.
    std::vector<Area> AreasWith(Status status) const;
    std::uint64_t Count(Status status) const { return m_counts[Index(status)]; }
    std::uint64_t Sectors() const { return m_sectors; }
    bool Whole() const { return Count(Status::Finished) == m_sectors; }
    const Label& GetLabel() const { return m_label; }
    // The file this map was written for; nothing in a map without one.
    const std::optional<FileMark>& GetFileMark() const { return m_file; }
    void SetFileMark(FileMark mark) { m_file = std::move(mark); }

    // The mapfile text.
    std::string Text() const;
    // A map read back from its text; nothing for text that is not a mapfile
    // (areas not whole sectors or not end to end from 0). A map without
    // this program's lines (GNU ddrescue's own) reads with no label.
    // Lines may end in LF or CRLF.
    static std::optional<RescueMap> Parse(std::string_view text);
    // Whether the map carries this program's label (the disc and cell).
    bool Labelled() const { return m_labelled; }
    // The cell's words of a label, "vob 1 cell 2 title-set sectors 100-199",
    // and back (false for other text).
    static std::string CellText(const Label& label);
    static bool ParseCellText(const std::string& text, Label& label);
    // The map in the file at path; nothing when it is larger than any map
    // or does not read as one. Throws FileError as FileLayer::OpenRead does.
    static std::optional<RescueMap> ReadFile(FileLayer& files, const std::string& path);
    // Where the map of the copy at copyPath lives: copyPath + ".map".
    static std::string PathOf(const std::string& copyPath);

private:
    static std::size_t Index(Status status);
    // Makes sector at the first of an area (nothing at 0 or the end).
    void SplitAt(std::uint64_t at);
    // Appends an area after the last, merging it into the last when alike.
    void Append(const Area& area);

    std::uint64_t m_sectors = 0;
    // By first sector: end to end from sector 0, neighbours differ in status.
    std::map<std::uint64_t, Area> m_areas;
    std::array<std::uint64_t, 5> m_counts{}; // sectors of each status
    Label m_label;
    bool m_labelled = true;
    std::optional<FileMark> m_file;
};
