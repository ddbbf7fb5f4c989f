#include "sparse_image.h"

#include "platform/dvd_sector.h"
#include "platform/udf_format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kSector = kSectorSize;
constexpr std::size_t kHeader = 5, kRecordHeader = 6;

// A little-endian number of the input; bytes past its end read as zeros.
std::uint32_t Number(std::span<const std::uint8_t> in, std::size_t at, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes && at + i < in.size(); ++i)
        v |= std::uint32_t{in[at + i]} << (8 * i);
    return v;
}

void PutLe16(std::byte* p, unsigned v) {
    p[0] = static_cast<std::byte>(v & 0xFF);
    p[1] = static_cast<std::byte>(v >> 8);
}

// Makes the tag at d right: its CRC over the length it claims (where that
// fits) and its checksum.
void FixTag(std::span<std::byte> d) {
    const std::size_t crcLength = udf_format::Le16(d.data() + 10);
    if (crcLength <= d.size() - udf_format::kTagSize)
        PutLe16(d.data() + 8, udf_format::Crc(d.subspan(udf_format::kTagSize, crcLength)));
    unsigned sum = 0;
    for (std::size_t i = 0; i < udf_format::kTagSize; ++i)
        if (i != 4)
            sum += std::to_integer<unsigned>(d[i]);
    d[4] = static_cast<std::byte>(sum & 0xFF);
}

void FixTags(std::vector<std::byte>& sector) {
    const std::uint16_t id = udf_format::TagId(sector);
    if (id == udf_format::kFileIdentifierTag) {
        // A folder's block: one identifier after the other.
        std::size_t pos = 0;
        while (pos + 38 <= sector.size() && udf_format::TagId(std::span(sector).subspan(pos)) ==
                                                udf_format::kFileIdentifierTag) {
            const std::size_t length = (38 + udf_format::Le16(sector.data() + pos + 36) +
                                        std::to_integer<std::size_t>(sector[pos + 19]) + 3) /
                                       4 * 4;
            if (pos + length > sector.size())
                break;
            FixTag(std::span(sector).subspan(pos, length));
            pos += length;
        }
    } else if ((id >= 1 && id <= 9) || (id >= 256 && id <= 266)) {
        FixTag(sector);
    }
}

} // namespace

SparseImage::SparseImage(std::span<const std::uint8_t> input, std::string path)
    : m_size(std::uint64_t{Number(input, 1, 4)} * kSector), m_path(std::move(path)) {
    const bool fixTags = !input.empty() && (input[0] & 1) != 0;
    auto sectors = std::make_shared<Sectors>();
    for (std::size_t pos = kHeader; pos + kRecordHeader <= input.size();) {
        const std::uint64_t sector = Number(input, pos, 4);
        const std::size_t claimed = Number(input, pos + 4, 2);
        pos += kRecordHeader;
        const std::size_t length = std::min({claimed, kSector, input.size() - pos});
        std::vector<std::byte> bytes(kSector);
        std::memcpy(bytes.data(), input.data() + pos, length);
        pos += length;
        if (fixTags)
            FixTags(bytes);
        (*sectors)[sector] = std::move(bytes);
    }
    m_sectors = std::move(sectors);
}

std::size_t SparseImage::ReadAt(std::uint64_t pos, std::span<std::byte> buf) {
    if (pos >= m_size)
        return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), m_size - pos));
    std::fill_n(buf.begin(), n, std::byte{0});
    // Only the sectors held, not every sector of the range: a damaged file
    // system may ask for gigabytes of an image that holds a few KB.
    const std::uint64_t end = pos + n;
    for (auto it = m_sectors->lower_bound(pos / kSector);
         it != m_sectors->end() && it->first * kSector < end; ++it) {
        const std::uint64_t from = std::max(pos, it->first * kSector);
        const std::uint64_t to = std::min(end, (it->first + 1) * kSector);
        if (from < to)
            std::memcpy(buf.data() + (from - pos), it->second.data() + (from - it->first * kSector),
                        static_cast<std::size_t>(to - from));
    }
    return n;
}
