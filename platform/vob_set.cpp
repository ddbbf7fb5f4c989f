#include "platform/vob_set.h"

#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_text.h"
#include "platform/title_set_key.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kMaxParts = 99;

std::string OddPartWarning(const std::string& path, std::uint64_t real, std::uint64_t size) {
    if (real > size)
        return path + ": " + std::to_string(real - size) +
               " bytes past its last whole sector are ignored (the file is not a whole number "
               "of sectors)";
    return path + ": " + std::to_string(size - real) +
           " bytes short of its last sector, read as zeros (the file is not a whole number of "
           "sectors)";
}

} // namespace

VobSet::VobSet(DiscTree& tree, const std::string& titleSet) {
    const std::string base = TitleSetKey(titleSet) + "_";
    for (int k = 1; k <= kMaxParts; ++k) {
        std::unique_ptr<InputFile> file;
        try {
            file = tree.OpenInVideoTs(base + std::to_string(k) + ".VOB");
        } catch (const FileError& e) {
            if (k > 1 && e.error() == ENOENT)
                break;
            throw;
        }
        const std::uint64_t real = file->Size();
        const std::uint64_t size = (real + kSectorSize / 2) / kSectorSize * kSectorSize;
        if (real != size)
            m_warnings.push_back(OddPartWarning(file->Path(), real, size));
        const std::uint64_t heldBytes = file->Held();
        const std::uint64_t held = heldBytes < real ? heldBytes / kSectorSize * kSectorSize : size;
        std::optional<std::uint64_t> discSector;
        if (const auto offset = file->DiscOffset(); offset && *offset % kSectorSize == 0)
            discSector = *offset / kSectorSize;
        m_parts.push_back({std::move(file), m_total, size, held, discSector});
        m_total += size;
    }
}

VobSet::~VobSet() = default;

const std::string& VobSet::FirstPartPath() const {
    return m_parts.front().file->Path();
}

VobSet::ReadResult VobSet::Read(std::uint64_t first, std::size_t count, std::span<std::byte> buf,
                                bool uncached) {
    ReadResult result;
    const std::uint64_t pos = first * kSectorSize;
    const auto out = buf.first(count * kSectorSize);
    // Bytes [from, to) of the block come back as zeros.
    auto zero = [&](std::size_t from, std::size_t to) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(from),
                  out.begin() + static_cast<std::ptrdiff_t>(to), std::byte{0});
        const std::size_t a = from / kSectorSize, b = (to + kSectorSize - 1) / kSectorSize;
        result.missingAt.push_back({a, b - a});
    };

    auto part = std::upper_bound(m_parts.begin(), m_parts.end(), pos,
                                 [](std::uint64_t p, const Part& q) { return p < q.begin; });
    if (part != m_parts.begin())
        --part;
    std::size_t done = 0;
    while (done < out.size() && part != m_parts.end()) {
        const std::uint64_t p = pos + done;
        if (p >= part->begin + part->size) {
            ++part;
            continue;
        }
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size() - done, part->begin + part->size - p));
        std::size_t got = 0;
        try {
            const auto piece = out.subspan(done, n);
            got = uncached ? part->file->ReadAtUncached(p - part->begin, piece)
                           : part->file->ReadAt(p - part->begin, piece);
        } catch (const FileError& e) {
            if (!FileError::IsMediumError(e.error()))
                throw;
            result.unreadable = true;
            result.path = e.path();
            return result;
        }
        if (got < n)
            zero(done + got, done + n); // the part shrank under us
        done += n;
        ++part;
    }
    if (done < out.size())
        zero(done, out.size());
    return result;
}

bool VobSet::CopiesInKernel() const {
    return std::all_of(m_parts.begin(), m_parts.end(),
                       [](const Part& p) { return p.file->Kernel().file != nullptr; });
}

std::uint64_t VobSet::CopyTo(std::uint64_t first, std::uint64_t count, OutputFile& out,
                             std::uint64_t outPos) {
    const std::uint64_t pos = first * kSectorSize;
    const std::uint64_t bytes = count * kSectorSize;
    auto part = std::upper_bound(m_parts.begin(), m_parts.end(), pos,
                                 [](std::uint64_t p, const Part& q) { return p < q.begin; });
    if (part != m_parts.begin())
        --part;
    std::uint64_t done = 0;
    for (; done < bytes && part != m_parts.end(); ++part) {
        const std::uint64_t p = pos + done;
        if (p >= part->begin + part->size)
            continue;
        // Past an image's end the kernel has nothing to copy: Read says so.
        if (p >= part->begin + part->held)
            break;
        const std::uint64_t n = std::min(bytes - done, part->begin + part->held - p);
        const std::uint64_t got = out.CopyFrom(*part->file, p - part->begin, outPos + done, n);
        done += got;
        if (got < n)
            break;
    }
    return done / kSectorSize;
}

SectorRun VobSet::BlockOf(std::uint64_t s, std::uint64_t unit) const {
    const std::uint64_t pos = s * kSectorSize;
    auto part = std::upper_bound(m_parts.begin(), m_parts.end(), pos,
                                 [](std::uint64_t p, const Part& q) { return p < q.begin; });
    if (part == m_parts.begin() || pos >= m_total)
        return SectorSource::BlockOf(s, unit);
    --part;
    const std::uint64_t begin = part->begin / kSectorSize;
    const std::uint64_t end = begin + part->size / kSectorSize;
    // The disc sector of s; where the part's place on a disc is unknown, its
    // sector in the part, as a hard disk's blocks follow the file's.
    const std::uint64_t disc = part->discSector.value_or(0) + (s - begin);
    const std::uint64_t back = std::min(disc % unit, s - begin);
    const std::uint64_t ahead = std::min(unit - disc % unit, end - s);
    return {s - back, back + ahead};
}

std::vector<VobSet::Cut> VobSet::CutParts() const {
    std::vector<Cut> cut;
    for (const Part& p : m_parts)
        if (p.held < p.size)
            cut.push_back({std::string(path_text::BaseName(p.file->Path())),
                           (p.size - p.held) / kSectorSize});
    return cut;
}

std::uint64_t VobSet::NotHeld(SectorRun run) const {
    std::uint64_t held = 0;
    for (const Part& p : m_parts)
        held += run.Crop({p.begin / kSectorSize, p.held / kSectorSize}).count;
    return run.count - held;
}

bool VobSet::KnowsDiscGrid() const {
    return std::all_of(m_parts.begin(), m_parts.end(),
                       [](const Part& p) { return p.discSector.has_value(); });
}

bool VobSet::OwesLastPass() const {
    return std::any_of(m_parts.begin(), m_parts.end(),
                       [](const Part& p) { return p.file->OwesLastPass(); });
}

void VobSet::Steer(const ReadSteering& steering) {
    for (Part& p : m_parts)
        p.file->Steer(steering);
}
