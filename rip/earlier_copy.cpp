#include "rip/earlier_copy.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/sector_source.h"
#include "platform/sha256.h"
#include "rip/copy_layout.h"
#include "rip/nav_pack.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Of each finished sector, the digest takes the pack header (whose system
// clock reference no other pack of the title set shares) and the packet
// header after it: enough to tell one file from another at a 32nd of the
// cost of hashing every byte.
constexpr std::size_t kDigestBytes = 64;

void AddNumber(Sha256& sha, std::uint64_t v) {
    std::array<std::byte, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::byte>(v >> (8 * i));
    sha.Add(bytes);
}

} // namespace

EarlierCopy::EarlierCopy(FileLayer& files, const std::string& path, const RescueMap::Label& label,
                         std::uint64_t sectors, SectorSource& source, std::span<std::byte> buffer)
    : m_sectors(sectors) {
    const std::string mapPath = RescueMap::PathOf(path);
    const FileLayer::Entry mapEntry = files.At(mapPath);
    m_oddMap = mapEntry == FileLayer::Entry::Other;
    m_mapFile = mapEntry == FileLayer::Entry::Regular;
    if (files.At(path) == FileLayer::Entry::Regular)
        m_file = files.OpenRead(path);
    if (mapEntry != FileLayer::Entry::Regular)
        return;
    if (!m_file) {
        m_kind = Kind::NoFile;
        return;
    }
    std::optional<RescueMap> map;
    const auto mapFile = files.OpenRead(mapPath);
    if (const std::uint64_t size = mapFile->Size(); size <= RescueMap::kMaxTextBytes) {
        std::string text(static_cast<std::size_t>(size), '\0');
        text.resize(mapFile->ReadAt(0, std::as_writable_bytes(std::span(text))));
        map = RescueMap::Parse(text);
    }
    m_why = Disbelief(map, label, buffer);
    if (!m_why.empty() && !map && mapFile->Size() > RescueMap::kMaxTextBytes)
        m_why = "it is larger than any map of a cell";
    const bool foreign = map && !map->Labelled();
    if (m_why.empty()) {
        m_kind = foreign ? Kind::Ddrescue : Kind::SameDisc;
        Claim(std::move(*map), buffer);
    } else {
        m_kind = Kind::Claimed;
        Claim(RescueMap(sectors, RescueMap::Status::NonTried, label), buffer);
    }
    // The claim is this disc's label from now on: its map is written anew.
    RescueMap relabelled(sectors, RescueMap::Status::NonTried, label);
    for (const RescueMap::Area& a : m_map->Areas())
        relabelled.Set(a.first, a.count, a.status);
    m_map = std::move(relabelled);
    if (!Agrees(source, buffer))
        m_kind = Kind::OtherDisc;
}

EarlierCopy::~EarlierCopy() = default;

std::string EarlierCopy::Disbelief(const std::optional<RescueMap>& map,
                                   const RescueMap::Label& label, std::span<std::byte> buffer) {
    if (!map)
        return "it does not read as a map";
    const RescueMap::Label& its = map->GetLabel();
    if (map->Labelled()) {
        if (label.digest == RescueMap::Label::kNoDigest)
            return "the title set's information file did not read, so nothing ties it to this "
                   "disc";
        if (its.digest == RescueMap::Label::kNoDigest)
            return "it was written while the title set's information file did not read";
        if (its.digest != label.digest)
            return "it names another disc";
        if (!(its == label))
            return "it names another cell";
    }
    if (map->Sectors() != m_sectors)
        return "it describes " + std::to_string(map->Sectors()) + " sectors, not the cell's " +
               std::to_string(m_sectors);
    const std::uint64_t size = m_file->Size();
    const auto& mark = map->GetFileMark();
    if (size != map->Sectors() * kSectorSize || (mark && mark->size != size))
        return "the file is " + std::to_string(size) + " bytes, not the " +
               std::to_string(mark ? mark->size : map->Sectors() * kSectorSize) + " it describes";
    const auto digest = FinishedDigest(
        *map, [&](std::uint64_t pos, std::span<std::byte> buf) { return m_file->ReadAt(pos, buf); },
        buffer);
    if (!digest)
        return "a sector it calls finished is all zeros";
    if (mark && mark->digest != *digest)
        return "it was written for another file (its finished sectors differ)";
    return {};
}

void EarlierCopy::Claim(RescueMap map, std::span<std::byte> buffer) {
    using Status = RescueMap::Status;
    // Only what the map does not call finished is looked at: its finished
    // sectors are proven by now.
    const std::uint64_t held = std::min(m_sectors, m_file->Size() / kSectorSize);
    const std::uint64_t chunk = buffer.size() / kSectorSize;
    std::vector<SectorRun> found;
    for (const RescueMap::Area& area : map.Areas()) {
        if (area.status == Status::Finished || area.first >= held)
            continue;
        const std::uint64_t end = std::min(area.End(), held);
        for (std::uint64_t o = area.first; o < end;) {
            const std::uint64_t n = std::min(chunk, end - o);
            const auto bytes = static_cast<std::size_t>(n * kSectorSize);
            if (m_file->ReadAt(o * kSectorSize, buffer.first(bytes)) != bytes)
                break;
            for (std::uint64_t i = 0; i < n; ++i)
                if (!NavPack::IsAllZero(
                        buffer.subspan(static_cast<std::size_t>(i * kSectorSize), kSectorSize)))
                    AppendRun(found, o + i, 1);
            o += n;
        }
    }
    for (const SectorRun& run : found) {
        map.Set(run.first, run.count, Status::Finished);
        m_gained += run.count;
    }
    m_map = std::move(map);
}

bool EarlierCopy::Agrees(SectorSource& source, std::span<std::byte> buffer) {
    using Status = RescueMap::Status;
    const RescueMap& map = *m_map;
    std::vector<std::uint64_t> checks;
    auto check = [&](std::uint64_t o) {
        if (o < map.Sectors() && map.At(o) == Status::Finished)
            checks.push_back(o);
    };
    check(0);
    for (const RescueMap::Area& area : map.Areas())
        if (area.status != Status::Finished) {
            if (area.first > 0)
                check(area.first - 1);
            check(area.End());
        }
    std::sort(checks.begin(), checks.end());
    checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
    // A sector that does not read proves nothing either way; all that do
    // must match.
    std::vector<std::byte> kept(kSectorSize);
    const CopyLayout layout(map.GetLabel().runs);
    for (std::uint64_t o : checks) {
        if (o >= layout.Sectors() || source.Read(layout.SectorOf(o), 1, buffer, false).unreadable)
            continue;
        if (m_file->ReadAt(o * kSectorSize, kept) != kSectorSize ||
            std::memcmp(kept.data(), buffer.data(), kSectorSize) != 0) {
            m_why = "its sector " + std::to_string(o) + " differs from the disc's";
            return false;
        }
    }
    return true;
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
            for (std::size_t i = 0; i < got.size(); i += kSectorSize) {
                // The scan stops at a pack's third byte.
                if (NavPack::IsAllZero(got.subspan(i, kSectorSize)))
                    return std::nullopt;
                sha.Add(got.subspan(i, kDigestBytes));
            }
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
    return Resumed() ? m_map->Count(RescueMap::Status::Finished) : 0;
}

void EarlierCopy::CopyInto(OutputFile& out, std::span<std::byte> buffer) const {
    // Inside the kernel where it can (extents shared on file systems that
    // share them), the rest through memory.
    // A claim may rest on a file shorter than the cell: the copy writes the rest.
    const std::uint64_t size =
        std::min(m_map->Sectors(), m_file->Size() / kSectorSize) * kSectorSize;
    std::uint64_t pos = out.CopyFrom(*m_file, 0, 0, size);
    while (pos < size) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - pos));
        if (m_file->ReadAt(pos, buffer.first(n)) != n)
            throw FileError(m_file->Path(), EIO, "became shorter while it was read");
        out.WriteAt(pos, buffer.first(n));
        pos += n;
    }
}

bool EarlierCopy::WholeWithoutMap(const RescueMap& map, OutputFile& out,
                                  std::span<std::byte> buffer) const {
    if (m_mapFile || !m_file || m_file->Size() != m_sectors * kSectorSize ||
        map.Sectors() != m_sectors)
        return false;
    const std::size_t half = buffer.size() / kSectorSize / 2 * kSectorSize;
    const std::span<std::byte> kept = buffer.first(half), copy = buffer.subspan(half, half);
    for (std::uint64_t o = 0; o < m_sectors;) {
        const std::uint64_t n = std::min<std::uint64_t>(half / kSectorSize, m_sectors - o);
        const auto bytes = static_cast<std::size_t>(n * kSectorSize);
        if (m_file->ReadAt(o * kSectorSize, kept.first(bytes)) != bytes ||
            out.ReadBack(o * kSectorSize, copy.first(bytes)) != bytes)
            return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(i * kSectorSize);
            if (NavPack::IsAllZero(kept.subspan(at, kSectorSize)) ||
                (map.At(o + i) == RescueMap::Status::Finished &&
                 std::memcmp(kept.data() + at, copy.data() + at, kSectorSize) != 0))
                return false;
        }
        o += n;
    }
    return true;
}
