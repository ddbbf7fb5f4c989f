#include "rip/copy_placer.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "rip/checksum_file.h"
#include "rip/earlier_copy.h"

#include <utility>

CopyPlacer::CopyPlacer(FileLayer& files, std::string destDir, std::span<std::byte> buffer,
                       std::vector<std::string>& warnings)
    : m_files(files), m_destDir(std::move(destDir)), m_buffer(buffer), m_warnings(warnings) {}

void CopyPlacer::Take(OutputFile& out, const RescueMap& map, const EarlierCopy& earlier) {
    m_hand.emplace(Hand{out, map, earlier, std::chrono::steady_clock::now()});
}

void CopyPlacer::Checkpoint(std::chrono::milliseconds every) {
    if (!m_hand || every.count() <= 0)
        return;
    Hand& hand = *m_hand;
    const auto now = std::chrono::steady_clock::now();
    if (now - hand.last < every)
        return;
    hand.last = now;
    const RescueMap& map = hand.map;
    if (!MayReplace(hand.earlier) || map.Whole() ||
        map.Count(RescueMap::Status::Finished) <= hand.earlier.Finished())
        return;
    OutputFile& out = hand.out;
    if (!hand.sized) {
        out.Reserve(map.Sectors() * kSectorSize);
        hand.sized = true;
    }
    if (hand.placed) {
        // In place already: the data, then the map that now says more.
        out.Sync();
        WriteMap(RescueMap::PathOf(out.Path()), Marked(out, map));
        return;
    }
    if (m_files.At(RescueMap::PathOf(out.Path())) == FileLayer::Entry::Other)
        return; // the map's name is taken by something else; the commit says so
    // Every map carries its file's mark: only a map bound to its file
    // proves what it calls finished, and until the file takes the name
    // whatever stood there fails it.
    hand.placed = Place(out, Marked(out, map), hand.earlier.Resumed(), false);
}

CopyPlacer::Committed CopyPlacer::Commit() {
    const Hand hand = *m_hand;
    m_hand.reset();
    OutputFile& out = hand.out;
    const RescueMap& map = hand.map;
    const EarlierCopy& earlier = hand.earlier;
    const std::string path = out.Path();
    const std::string mapPath = RescueMap::PathOf(path);
    const FileLayer::Entry mapThere = m_files.At(mapPath);
    if (map.Whole()) {
        // An old map beside a whole file only says less than the file holds;
        // the file's data reaches the disk before it goes. A whole copy with
        // no map beside it is not synced, as cp does not sync.
        if (mapThere != FileLayer::Entry::None)
            out.Sync();
        PlaceWhole(out, map);
        return Committed::Copy;
    }
    // Never a worse copy in place of a better one: a copy recorded whole,
    // or a resumed copy's earlier file with more finished sectors (it
    // cannot have: the resume only adds).
    if (!hand.placed && (earlier.GetKind() == EarlierCopy::Kind::Whole ||
                         earlier.Finished() > map.Count(RescueMap::Status::Finished)))
        return Committed::KeptEarlier;
    // A map must be able to stand beside a damaged copy: a final name
    // without a map holds a whole copy.
    if (mapThere == FileLayer::Entry::Other && !ClearMapName(mapPath)) {
        m_warnings.push_back(
            path + ": this run's copy is not kept, as its map cannot take the name " + mapPath);
        return Committed::NotKept;
    }
    DropRecord(path);
    Place(out, Marked(out, map), hand.placed || earlier.Resumed(), true);
    return Committed::Copy;
}

std::optional<CopyPlacer::Kept> CopyPlacer::Stop() {
    const Hand hand = *m_hand;
    m_hand.reset();
    OutputFile& out = hand.out;
    const RescueMap& map = hand.map;
    const EarlierCopy& earlier = hand.earlier;
    const std::uint64_t held = map.Count(RescueMap::Status::Finished);
    // Kept only where it adds to what the name holds.
    if (!MayReplace(earlier) || (!hand.placed && held <= earlier.Finished()))
        return std::nullopt;
    const std::string mapPath = RescueMap::PathOf(out.Path());
    if (!hand.placed && m_files.At(mapPath) == FileLayer::Entry::Other && !ClearMapName(mapPath))
        return std::nullopt;
    if (!hand.sized)
        out.Reserve(map.Sectors() * kSectorSize);
    if (map.Whole()) {
        out.Sync();
        PlaceWhole(out, map);
    } else {
        DropRecord(out.Path());
        Place(out, Marked(out, map), hand.placed || earlier.Resumed(), true);
    }
    return Kept{held, held - earlier.Finished(), map.Whole() ? std::string() : mapPath};
}

bool CopyPlacer::MayReplace(const EarlierCopy& earlier) {
    // A file with no map that is not this disc's (a user's own file under
    // the name) gives way only to a copy that ends, never to a stopped one.
    return earlier.Resumed() || !earlier.HasFile() ||
           (earlier.GetKind() == EarlierCopy::Kind::OtherDisc && earlier.HasMap());
}

bool CopyPlacer::Place(OutputFile& out, const RescueMap& written, bool holdsAll, bool final) {
    const std::string mapPath = RescueMap::PathOf(out.Path());
    // The file's data reaches the disk before a map that describes it, so
    // no power cut leaves a map that says more than its file holds.
    out.Sync();
    auto put = [&] {
        if (!final)
            return out.PlaceNow();
        out.Commit();
        return true;
    };
    if (holdsAll) {
        if (!put())
            return false;
        WriteMap(mapPath, written);
        return true;
    }
    WriteMap(mapPath, written);
    return put();
}

void CopyPlacer::PlaceWhole(OutputFile& out, const RescueMap& map) {
    const auto digest = DigestOf(out, map);
    out.Commit();
    RecordWhole(out.Path(), map, digest);
    ClearMapName(RescueMap::PathOf(out.Path()));
}

RescueMap CopyPlacer::Marked(OutputFile& out, const RescueMap& map) {
    RescueMap written = map;
    const auto digest = EarlierCopy::FinishedDigest(
        map, [&](std::uint64_t pos, std::span<std::byte> buf) { return out.ReadBack(pos, buf); },
        m_buffer);
    if (digest)
        written.SetFileMark({map.Sectors() * kSectorSize, *digest});
    return written;
}

std::optional<std::string> CopyPlacer::DigestOf(OutputFile& out, const RescueMap& map) {
    return ChecksumFile::DigestOf(
        [&](std::uint64_t pos, std::span<std::byte> buf) { return out.ReadBack(pos, buf); },
        map.Sectors() * kSectorSize, m_buffer);
}

void CopyPlacer::RecordWhole(const std::string& path, const RescueMap& map,
                             const std::optional<std::string>& digest) {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    try {
        ChecksumFile sums = ChecksumFile::Read(m_files, m_destDir);
        // A record that names no disc could never prove anything.
        if (digest && map.GetLabel().digest != RescueMap::Label::kNoDigest)
            sums.Put(name, {*digest, map.GetLabel()});
        else if (!sums.Drop(name))
            return;
        sums.Write(m_files, m_destDir);
    } catch (const FileError& e) {
        // The copy is whole all the same; a later run reads it again to prove it.
        m_warnings.push_back(path + ": whole, but not recorded in " + ChecksumFile::kName + " (" +
                             e.what() + ")");
    }
}

void CopyPlacer::DropRecord(const std::string& path) {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    try {
        ChecksumFile sums = ChecksumFile::Read(m_files, m_destDir);
        if (sums.Drop(name))
            sums.Write(m_files, m_destDir);
    } catch (const FileError&) {
        // A record left of a file since replaced no longer matches its digest.
    }
}

bool CopyPlacer::ClearMapName(const std::string& mapPath) {
    // A map name holding a link, a FIFO or a device node is cleared (the
    // link, never what it points to); a folder is never removed.
    if (m_files.At(mapPath) == FileLayer::Entry::None)
        return true;
    try {
        m_files.Remove(mapPath);
    } catch (const FileError&) {
        return false; // a folder
    }
    return m_files.At(mapPath) == FileLayer::Entry::None;
}

void CopyPlacer::WriteMap(const std::string& path, const RescueMap& map) {
    const std::string text = map.Text();
    const auto file = m_files.Create(path);
    file->WriteAt(0, std::as_bytes(std::span(text.data(), text.size())));
    file->Sync();
    file->Commit();
}
