#include "rip/vob_set.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxParts = 99;

// Errors that say "this sector is bad", as opposed to "this file or disc is gone".
bool IsMediumError(int error) {
    return error == EIO || error == EILSEQ || error == EBADMSG || error == ENODATA;
}

} // namespace

VobSet::VobSet(FileLayer& files, const std::string& root, const std::string& titleSet) {
    const std::string base = "VIDEO_TS/" + titleSet.substr(0, 6) + "_";
    for (int k = 1; k <= kMaxParts; ++k) {
        const std::string path =
            path_resolver::ResolveBelow(root, base + std::to_string(k) + ".VOB");
        std::unique_ptr<InputFile> file;
        try {
            file = files.OpenRead(path);
        } catch (const FileError& e) {
            if (k > 1 && e.error() == ENOENT)
                break;
            throw;
        }
        const std::uint64_t size = file->Size();
        m_parts.push_back({std::move(file), m_total, size});
        m_total += size;
    }
}

VobSet::~VobSet() = default;

std::size_t VobSet::Read(std::uint64_t first, std::size_t count, std::span<std::byte> buf) {
    m_zeroed.reset();
    const std::uint64_t pos = first * kSectorSize;
    const auto block = buf.first(count * kSectorSize);
    if (ReadBytes(pos, block, pos)) {
        if (m_zeroed.count() < count)
            m_unreadableRun = 0;
    } else {
        m_zeroed.reset();
        for (std::size_t i = 0; i < count; ++i)
            ReadSectorWithRetries(first + i, block.subspan(i * kSectorSize, kSectorSize), i);
    }
    return m_zeroed.count();
}

void VobSet::ReadSectorWithRetries(std::uint64_t sector, std::span<std::byte> out,
                                   std::size_t index) {
    const std::uint64_t pos = sector * kSectorSize;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        // ReadBytes marks by position relative to its block start; give it
        // this sector's own block position, then move the mark to index.
        const std::bitset<kMaxBlock> before = m_zeroed;
        m_zeroed.reset();
        const bool ok = ReadBytes(pos, out, pos);
        const bool zero = m_zeroed.test(0);
        m_zeroed = before;
        if (ok) {
            if (zero)
                m_zeroed.set(index);
            else
                m_unreadableRun = 0;
            return;
        }
    }
    std::fill(out.begin(), out.end(), std::byte{0});
    m_zeroed.set(index);
    if (++m_unreadableRun >= kRefusedRun)
        throw FileError(m_lastFailedPath, EIO);
}

bool VobSet::ReadBytes(std::uint64_t pos, std::span<std::byte> out, std::uint64_t blockPos) {
    auto markZero = [&](std::size_t from, std::size_t to) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(from),
                  out.begin() + static_cast<std::ptrdiff_t>(to), std::byte{0});
        const std::uint64_t base = pos - blockPos;
        for (std::uint64_t s = (base + from) / kSectorSize; s <= (base + to - 1) / kSectorSize; ++s)
            m_zeroed.set(static_cast<std::size_t>(s));
    };

    std::size_t done = 0;
    auto part = m_parts.begin();
    while (done < out.size()) {
        const std::uint64_t p = pos + done;
        while (part != m_parts.end() && p >= part->begin + part->size)
            ++part;
        if (part == m_parts.end())
            break;
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size() - done, part->begin + part->size - p));
        std::size_t got = 0;
        try {
            got = part->file->ReadAt(p - part->begin, out.subspan(done, n));
        } catch (const FileError& e) {
            if (!IsMediumError(e.error()))
                throw;
            m_lastFailedPath = e.path();
            return false;
        }
        if (got < n)
            markZero(done + got, done + n); // the part shrank under us
        done += n;
    }
    if (done < out.size())
        markZero(done, out.size());
    return true;
}
