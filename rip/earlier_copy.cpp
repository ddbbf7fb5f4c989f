#include "rip/earlier_copy.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "rip/sector_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint64_t kSector = kSectorSize;
// A map of a cell is a few lines per damaged area; anything far larger is
// not one of ours.
constexpr std::uint64_t kMaxMapBytes = 16 << 20;

std::unique_ptr<InputFile> OpenIfThere(FileLayer& files, const std::string& path) {
    try {
        return files.OpenRead(path);
    } catch (const FileError& e) {
        if (e.error() == ENOENT)
            return nullptr;
        throw;
    }
}

std::string ReadAll(InputFile& file) {
    const std::uint64_t size = file.Size();
    if (size > kMaxMapBytes)
        return {};
    std::string text(size, '\0');
    const std::size_t got =
        file.ReadAt(0, std::as_writable_bytes(std::span(text.data(), text.size())));
    text.resize(got);
    return text;
}

// The title-set sector of output sector o.
std::uint64_t SourceSector(const std::vector<SectorRange>& ranges, std::uint64_t o) {
    for (const SectorRange& r : ranges) {
        const std::uint64_t n = SectorCount(r);
        if (o < n)
            return r.start + o;
        o -= n;
    }
    return 0;
}

} // namespace

EarlierCopy::EarlierCopy(FileLayer& files, const std::string& path, const RescueMap::Label& label,
                         std::uint64_t sectors, SectorSource& source, std::span<std::byte> buffer) {
    const auto mapFile = OpenIfThere(files, path + ".map");
    if (!mapFile)
        return;
    m_map = RescueMap::Parse(ReadAll(*mapFile));
    m_file = OpenIfThere(files, path);
    // Without the information file's digest nothing ties a map to a disc.
    if (!m_map || !m_file || label.digest == RescueMap::Label::kNoDigest)
        return;
    const bool alike = m_map->GetLabel() == label && m_map->Sectors() == sectors &&
                       m_file->Size() == sectors * kSector;
    m_kind = alike ? Compare(*m_map, source, buffer) : Kind::OtherDisc;
}

EarlierCopy::~EarlierCopy() = default;

EarlierCopy::Kind EarlierCopy::Compare(const RescueMap& map, SectorSource& source,
                                       std::span<std::byte> buffer) {
    using Status = RescueMap::Status;
    std::vector<std::uint64_t> checks;
    auto check = [&](std::uint64_t o) {
        if (o < map.Sectors() && map.At(o) == Status::Finished &&
            std::find(checks.begin(), checks.end(), o) == checks.end())
            checks.push_back(o);
    };
    check(0);
    for (const RescueMap::Area& area : map.Areas())
        if (area.status != Status::Finished) {
            if (area.first > 0)
                check(area.first - 1);
            check(area.End());
        }
    // A sector that does not read proves nothing either way; one at least
    // must read, and all that do must match.
    std::vector<std::byte> kept(kSector);
    std::size_t compared = 0;
    for (std::uint64_t o : checks) {
        if (source.Read(SourceSector(map.GetLabel().ranges, o), 1, buffer, false).unreadable)
            continue;
        if (m_file->ReadAt(o * kSector, kept) != kSector ||
            std::memcmp(kept.data(), buffer.data(), kSector) != 0)
            return Kind::OtherDisc;
        ++compared;
    }
    return compared > 0 ? Kind::SameDisc : Kind::Unchecked;
}

RescueMap EarlierCopy::ResumeMap() const {
    RescueMap map = *m_map;
    map.RetryBad();
    return map;
}

void EarlierCopy::CopyInto(OutputFile& out, std::span<std::byte> buffer) const {
    // Inside the kernel where it can (extents shared on file systems that
    // share them), the rest through memory.
    const std::uint64_t size = m_map->Sectors() * kSector;
    std::uint64_t pos = out.CopyFrom(*m_file, 0, 0, size);
    while (pos < size) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - pos));
        if (m_file->ReadAt(pos, buffer.first(n)) != n)
            throw FileError(m_file->Path(), EIO, "became shorter while it was read");
        out.WriteAt(pos, buffer.first(n));
        pos += n;
    }
}
