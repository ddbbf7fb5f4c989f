#pragma once
// Puts a cell's copy and its map under their names in the output folder:
// a whole copy (read back for its digest, recorded in the folder's checksum
// file), a damaged copy beside the map that says what it lacks, a
// checkpoint of the copy under way, or what a stop left of it. The data
// reaches the disk before a map that describes it, and no name ever holds
// data its map disowns; a worse copy never replaces a better one.

#include "rip/rescue_map.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class EarlierCopy;
class FileLayer;
class OutputFile;

class CopyPlacer {
public:
    // Writes into destDir through files; buffer is the worker's copy
    // buffer, used to read copies back; warnings is where what the user
    // should know goes.
    CopyPlacer(FileLayer& files, std::string destDir, std::span<std::byte> buffer,
               std::vector<std::string>& warnings);

    // The copy under way: out, filled as map says, over what earlier held
    // at its name. All three live until Commit, Stop or Drop.
    void Take(OutputFile& out, const RescueMap& map, const EarlierCopy& earlier);
    // Lets go of the copy under way (a failure): its temporary goes with it.
    void Drop() { m_hand.reset(); }

    // A checkpoint of the copy under way when every has passed since its
    // start or the last one, and it adds to what the name holds.
    void Checkpoint(std::chrono::milliseconds every);

    enum class Committed {
        Copy,        // this run's copy is under the name
        KeptEarlier, // the earlier file is kept: it is the better copy
        NotKept,     // neither: the map could not take its name
    };
    // The copy under way has ended: puts it (and its map, when it is not
    // whole) under its name, unless the name holds the better copy.
    Committed Commit();

    // What a stop kept of the copy under way.
    struct Kept {
        std::uint64_t held = 0;  // sectors the kept copy holds
        std::uint64_t added = 0; // of them, read by this run
        std::string map;         // its map, empty when it is whole
    };
    // The copy under way was stopped: kept with its map as far as it was
    // read, unless the name holds more of it. Nothing when not kept.
    std::optional<Kept> Stop();

private:
    struct Hand {
        OutputFile& out;
        const RescueMap& map;
        const EarlierCopy& earlier;
        std::chrono::steady_clock::time_point last; // the copy's start or last checkpoint
        bool placed = false;                        // under its name since a checkpoint
        bool sized = false;                         // set to its full length here
    };

    // Whether a copy that is not whole may take the name from what stands
    // there: the earlier file it was resumed from, nothing, or another disc's.
    static bool MayReplace(const EarlierCopy& earlier);
    // Puts a damaged copy (synced) and its map under their names: closing it
    // (final) or leaving it open for more (a checkpoint). A copy that holds
    // all the name held goes first, so the old map stays true of it; one
    // that replaces another file goes after its map, so until then the old
    // file sits beside a map whose mark it fails and is checked by its
    // content. False: a checkpoint the file layer could not place.
    bool Place(OutputFile& out, const RescueMap& written, bool holdsAll, bool final);
    // A whole copy under its name, recorded, its old map gone.
    void PlaceWhole(OutputFile& out, const RescueMap& map);
    // The map to write for the copy in out: with its file's mark.
    RescueMap Marked(OutputFile& out, const RescueMap& map);
    std::optional<std::string> DigestOf(OutputFile& out, const RescueMap& map);
    void RecordWhole(const std::string& path, const RescueMap& map,
                     const std::optional<std::string>& digest);
    // Takes back the record of a whole copy at path, which a partial copy replaces.
    void DropRecord(const std::string& path);
    // Clears the map's name of whatever is there; false when it cannot (a folder).
    bool ClearMapName(const std::string& mapPath);
    void WriteMap(const std::string& path, const RescueMap& map);

    FileLayer& m_files;
    std::string m_destDir;
    std::span<std::byte> m_buffer;
    std::vector<std::string>& m_warnings;
    std::optional<Hand> m_hand;
};
