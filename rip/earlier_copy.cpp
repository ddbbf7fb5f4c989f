#include "rip/earlier_copy.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/sector_source.h"
#include "platform/sha256.h"
#include "rip/checksum_file.h"
#include "rip/copy_layout.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Of each finished sector, the digest takes the pack header (whose system
// clock reference no other pack of the title set shares) and the packet
// header after it: enough to tell one file from another at a 32nd of the
// cost of hashing every byte.
constexpr std::size_t kDigestBytes = 64;

// Sectors compared with the disc to tell whose a file without a believed
// map is: a copy of another disc or cell differs in nearly every one.
constexpr std::uint64_t kSamples = 16;

void AddNumber(Sha256& sha, std::uint64_t v) {
    std::array<std::byte, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::byte>(v >> (8 * i));
    sha.Add(bytes);
}

std::string SplitName(const std::string& path, std::string& dir) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        dir = ".";
        return path;
    }
    dir = path.substr(0, slash + 1);
    return path.substr(slash + 1);
}

} // namespace

EarlierCopy::EarlierCopy(FileLayer& files, const std::string& path, const RescueMap::Label& label,
                         std::uint64_t sectors, SectorSource& source, std::span<std::byte> buffer)
    : m_sectors(sectors), m_runs(label.runs) {
    const std::string mapPath = RescueMap::PathOf(path);
    const FileLayer::Entry mapEntry = files.At(mapPath);
    m_mapThere = mapEntry != FileLayer::Entry::None;
    m_oddMap = mapEntry == FileLayer::Entry::Other;
    if (files.At(path) == FileLayer::Entry::Regular)
        m_file = files.OpenRead(path);
    if (!m_file)
        return;
    const std::uint64_t size = m_file->Size();
    m_held = std::min(sectors, size / kSectorSize);
    m_cellSize = size == sectors * kSectorSize;
    if (FromRecord(files, path, label, buffer))
        return;
    if (mapEntry == FileLayer::Entry::Regular && FromMap(files, mapPath, label, source, buffer))
        return;
    if (m_held == 0) {
        // Not one whole sector and no map that names this disc: nothing of
        // a copy to keep.
        m_kind = Kind::OtherDisc;
        m_why = "it is " + std::to_string(size) + " bytes, not one whole sector";
        return;
    }
    if (m_oddMap)
        m_why = "what stands at its map's name is not a regular file";
    else if (m_why.empty())
        m_why = m_recordChanged ? "it changed since it was recorded whole"
                                : "no map or checksum record proves it";
    m_map = RescueMap(sectors, RescueMap::Status::NonTried, label);
    Compare(Spread(kSamples), source, buffer, false);
    if (MostDiffer()) {
        m_kind = Kind::OtherDisc;
        m_why = std::to_string(m_differed) + " of the " + std::to_string(m_compared) +
                " sectors compared with the disc differ";
        return;
    }
    m_kind = Kind::Kept;
    Settle(label);
}

EarlierCopy::~EarlierCopy() = default;

bool EarlierCopy::FromRecord(FileLayer& files, const std::string& path,
                             const RescueMap::Label& label, std::span<std::byte> buffer) {
    std::string dir;
    const std::string name = SplitName(path, dir);
    const ChecksumFile sums = ChecksumFile::Read(files, dir);
    const ChecksumFile::Record* record = sums.Find(name);
    if (!record || label.digest == RescueMap::Label::kNoDigest || !(record->label == label))
        return false;
    const auto digest = m_cellSize ? ChecksumFile::DigestOf(
                                         [&](std::uint64_t pos, std::span<std::byte> buf) {
                                             return m_file->ReadAt(pos, buf);
                                         },
                                         m_sectors * kSectorSize, buffer)
                                   : std::nullopt;
    if (!digest || *digest != record->digest) {
        m_recordChanged = true;
        return false;
    }
    m_kind = Kind::Whole;
    m_map = RescueMap(m_sectors, RescueMap::Status::Finished, label);
    return true;
}

bool EarlierCopy::FromMap(FileLayer& files, const std::string& mapPath,
                          const RescueMap::Label& label, SectorSource& source,
                          std::span<std::byte> buffer) {
    using Status = RescueMap::Status;
    std::optional<RescueMap> map;
    const auto mapFile = files.OpenRead(mapPath);
    if (mapFile->Size() > RescueMap::kMaxTextBytes) {
        m_why = "its map is larger than any map of a cell";
        return false;
    }
    std::string text(static_cast<std::size_t>(mapFile->Size()), '\0');
    text.resize(mapFile->ReadAt(0, std::as_writable_bytes(std::span(text))));
    map = RescueMap::Parse(text);
    if (!map) {
        m_why = "its map does not read as a map";
        return false;
    }
    const std::string size = std::to_string(m_file->Size());
    const auto none = RescueMap::Label::kNoDigest;
    if (!map->Labelled()) {
        // GNU ddrescue's map: it names no disc, so a sample of what it
        // calls finished must read as the file holds it.
        if (map->Sectors() != m_sectors || !m_cellSize) {
            m_why = "its map (GNU ddrescue's) describes " + std::to_string(map->Sectors()) +
                    " sectors and the file is " + size + " bytes, not the cell's " +
                    std::to_string(m_sectors) + " sectors";
            return false;
        }
        m_map = std::move(map);
        std::vector<std::uint64_t> offsets;
        for (std::uint64_t o : Spread(kSamples))
            if (m_map->At(o) == Status::Finished)
                offsets.push_back(o);
        for (const RescueMap::Area& a : m_map->Areas())
            if (a.status != Status::Finished)
                for (std::uint64_t o : {a.first - std::min<std::uint64_t>(a.first, 1), a.End()})
                    if (o < m_sectors && m_map->At(o) == Status::Finished)
                        offsets.push_back(o);
        const std::vector<std::uint64_t> differing =
            Compare(std::move(offsets), source, buffer, true);
        if (MostDiffer()) {
            m_kind = Kind::OtherDisc;
            m_why = std::to_string(m_differed) + " of the " + std::to_string(m_compared) +
                    " sectors compared with the disc differ";
            return true;
        }
        for (std::uint64_t o : differing)
            m_map->Set(o, 1, Status::NonTried);
        m_kind = Kind::Ddrescue;
        Settle(label);
        return true;
    }
    const RescueMap::Label& its = map->GetLabel();
    if (its.digest != none && label.digest != none && its.digest != label.digest) {
        m_kind = Kind::OtherDisc;
        m_why = "its map names another disc";
        return true;
    }
    if (label.digest == none) {
        m_why = "the title set's information file did not read, so nothing ties its map to "
                "this disc";
        return false;
    }
    if (its.digest == none) {
        m_why = "its map was written while the title set's information file did not read";
        return false;
    }
    if (!(its == label) || map->Sectors() != m_sectors) {
        m_why = "its map names another cell";
        return false;
    }
    // This disc's copy of the cell: what the map calls finished is proved
    // only where the map is bound to these bytes.
    const auto& mark = map->GetFileMark();
    if (!m_cellSize)
        m_why = "the file is " + size + " bytes, not the " +
                std::to_string(m_sectors * kSectorSize) + " its map describes";
    else if (!mark)
        m_why = "its map records no digest of the file";
    else if (mark->size != m_file->Size() ||
             mark->digest != FinishedDigest(
                                 *map,
                                 [&](std::uint64_t pos, std::span<std::byte> buf) {
                                     return m_file->ReadAt(pos, buf);
                                 },
                                 buffer))
        m_why = "the file changed since its map was written";
    if (!m_why.empty())
        for (const RescueMap::Area& a : map->AreasWith(Status::Finished))
            map->Set(a.first, a.count, Status::NonTried);
    m_map = std::move(map);
    m_kind = Kind::SameDisc;
    Settle(label);
    return true;
}

std::vector<std::uint64_t> EarlierCopy::Spread(std::uint64_t count) const {
    std::vector<std::uint64_t> offsets;
    if (m_held == 0)
        return offsets;
    for (std::uint64_t i = 0; i < count; ++i)
        offsets.push_back(count == 1 ? 0 : (m_held - 1) * i / (count - 1));
    return offsets;
}

std::vector<std::uint64_t> EarlierCopy::Compare(std::vector<std::uint64_t> offsets,
                                                SectorSource& source, std::span<std::byte> buffer,
                                                bool zerosCount) {
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<std::uint64_t> differing;
    std::vector<std::byte> held(kSectorSize);
    const CopyLayout layout(m_runs);
    for (std::uint64_t o : offsets) {
        // A sector that does not read proves nothing either way.
        if (o >= m_held || o >= layout.Sectors())
            continue;
        const SectorSource::ReadResult r =
            source.Read(layout.SectorOf(o), 1, buffer.first(kSectorSize), false);
        if (r.unreadable || !r.missingAt.empty())
            continue;
        if (m_file->ReadAt(o * kSectorSize, held) != kSectorSize)
            continue;
        // A sector of zeros in a file no map speaks for is one a copy did
        // not read: it says nothing of whose the file is.
        if (!zerosCount &&
            std::all_of(held.begin(), held.end(), [](std::byte b) { return b == std::byte{0}; }))
            continue;
        ++m_compared;
        if (std::memcmp(held.data(), buffer.data(), kSectorSize) != 0) {
            ++m_differed;
            differing.push_back(o);
        }
    }
    return differing;
}

void EarlierCopy::Settle(const RescueMap::Label& label) {
    // The map is this disc's label from now on: it is written anew.
    RescueMap relabelled(m_sectors, RescueMap::Status::NonTried, label);
    for (const RescueMap::Area& a : m_map->Areas())
        relabelled.Set(a.first, a.count, a.status);
    m_map = std::move(relabelled);
    for (const RescueMap::Area& a : m_map->Areas())
        if (a.status != RescueMap::Status::Finished && a.first < m_held)
            AppendRun(m_kept, a.first, std::min(a.End(), m_held) - a.first);
}

std::optional<std::string> EarlierCopy::FinishedDigest(const RescueMap& map, const Reader& read,
                                                       std::span<std::byte> buffer) {
    const std::uint64_t chunk = buffer.size() / kSectorSize;
    Sha256 sha;
    for (const RescueMap::Area& area : map.AreasWith(RescueMap::Status::Finished)) {
        AddNumber(sha, area.first);
        AddNumber(sha, area.count);
        for (std::uint64_t o = area.first; o < area.End();) {
            const std::uint64_t n = std::min(chunk, area.End() - o);
            const std::span<std::byte> got =
                buffer.first(static_cast<std::size_t>(n * kSectorSize));
            if (read(o * kSectorSize, got) != got.size())
                return std::nullopt;
            for (std::size_t i = 0; i < got.size(); i += kSectorSize)
                sha.Add(got.subspan(i, kDigestBytes));
            o += n;
        }
    }
    return sha.HexDigest();
}

RescueMap EarlierCopy::ResumeMap() const {
    RescueMap map = *m_map;
    map.RetryBad();
    return map;
}

std::uint64_t EarlierCopy::Finished() const {
    return Resumed() || m_kind == Kind::Whole ? m_map->Count(RescueMap::Status::Finished) : 0;
}

void EarlierCopy::CopyInto(OutputFile& out, std::span<std::byte> buffer) const {
    // Inside the kernel where it can (extents shared on file systems that
    // share them), the rest through memory. A file shorter than the cell
    // gives what it holds; the copy writes the rest.
    const std::uint64_t size = m_held * kSectorSize;
    std::uint64_t pos = out.CopyFrom(*m_file, 0, 0, size);
    while (pos < size) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - pos));
        if (m_file->ReadAt(pos, buffer.first(n)) != n)
            throw FileError(m_file->Path(), EIO, "became shorter while it was read");
        out.WriteAt(pos, buffer.first(n));
        pos += n;
    }
}
