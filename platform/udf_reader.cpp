#include "platform/udf_reader.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/udf_format.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

using namespace udf_format;

namespace {

constexpr std::uint32_t kAnchorSector = 256;
// Bounds on what a damaged file system could make us read or hold. A
// DVD-Video volume descriptor sequence is 16 blocks; VIDEO_TS holds at most
// some 1,200 files, a few tens of KB of identifiers.
constexpr std::uint64_t kMaxSequenceBlocks = 64;
constexpr std::uint64_t kMaxFolderBytes = 4 << 20;
constexpr int kMaxAllocationHops = 64;
constexpr std::size_t kMaxExtents = 4096;

// Offsets in the descriptors (ECMA-167 3/10, 4/14).
constexpr std::size_t kAnchorMain = 16, kAnchorReserve = 24;
constexpr std::size_t kSequenceNumber = 16;
constexpr std::size_t kPartitionNumber = 22, kPartitionStart = 188, kPartitionLength = 192;
constexpr std::size_t kLvBlockSize = 212, kLvFileSet = 248, kLvMapTableLength = 264,
                      kLvMapCount = 268, kLvMaps = 440;
constexpr std::size_t kFsdRoot = 400;
constexpr std::size_t kIcbFileType = 27, kIcbFlags = 34;
constexpr std::size_t kInformationLength = 56;
constexpr std::size_t kFileEntryHeader = 176, kExtendedFileEntryHeader = 216;
constexpr std::size_t kAedLength = 20, kAedHeader = 24;
constexpr std::size_t kFidCharacteristics = 18, kFidNameLength = 19, kFidIcb = 20,
                      kFidImplementationLength = 36, kFidHeader = 38;

constexpr unsigned kFolderType = 4;
constexpr unsigned kFidFolder = 0x02, kFidDeleted = 0x04, kFidParent = 0x08;
constexpr unsigned kShortAds = 0, kLongAds = 1, kEmbedded = 3;
constexpr std::uint32_t kExtentLengthMask = 0x3FFFFFFF;
constexpr unsigned kNextExtent = 3; // the extent holds more allocation descriptors

std::string Num(std::uint64_t n) {
    return std::to_string(n);
}

UdfReader::Damage Damaged(const std::string& what) {
    return {EUCLEAN, what};
}

unsigned Byte(std::span<const std::byte> d, std::size_t at) {
    return std::to_integer<unsigned>(d[at]);
}

// A long allocation descriptor's address.
UdfAddress LongAddress(const std::byte* p) {
    return {Le32(p + 4), Le16(p + 8)};
}

} // namespace

UdfReader::UdfReader(InputFile& image) : m_image(image), m_sectors(image.Size() / kSectorSize) {
    // The anchor is at sector 256, or else at the last sector or 256 before
    // it (ECMA-167 3/8.4.2.1). One that does not read (a scratch on a disc)
    // leaves the others to try.
    std::optional<Block> anchor;
    std::string anchorProblem, unread;
    int readError = 0;
    for (const std::uint64_t sector :
         {std::uint64_t{kAnchorSector}, m_sectors - 256, m_sectors - 1}) {
        if (sector < kAnchorSector || sector >= m_sectors)
            continue;
        Block b{};
        try {
            b = ReadSector(sector, "anchor");
        } catch (const FileError& e) {
            readError = e.error();
            unread += (unread.empty() ? "" : ", ") + Num(sector);
            continue;
        }
        if (TagId(b) != kAnchorTag)
            continue;
        if (std::string problem = TagProblem(b, static_cast<std::uint32_t>(sector));
            !problem.empty()) {
            if (anchorProblem.empty())
                anchorProblem = "anchor at sector " + Num(sector) + ": " + problem;
            continue;
        }
        anchor = b;
        break;
    }
    if (!anchor) {
        if (!unread.empty())
            throw Damage(readError, "the UDF anchor did not read at sector " + unread + " (" +
                                        FileError::ErrorText(readError) + ")" +
                                        (anchorProblem.empty() ? "" : "; " + anchorProblem));
        if (!anchorProblem.empty())
            throw Damaged(anchorProblem);
        return; // no UDF here
    }
    m_hasUdf = true;

    // The main sequence, or else its reserve copy; the main one's problem is
    // the one told when both fail.
    const Extent main{Le32(anchor->data() + kAnchorMain + 4), Le32(anchor->data() + kAnchorMain)};
    const Extent reserve{Le32(anchor->data() + kAnchorReserve + 4),
                         Le32(anchor->data() + kAnchorReserve)};
    try {
        ReadSequence(main);
    } catch (const std::exception&) {
        const std::exception_ptr first = std::current_exception();
        try {
            ReadSequence(reserve);
        } catch (const std::exception&) {
            std::rethrow_exception(first);
        }
    }

    const Block fsd = ReadBlock(m_fileSet, "file set descriptor");
    if (TagId(fsd) != kFileSetTag)
        throw Damaged("no file set descriptor at block " + Num(m_fileSet.block));
    if (const std::string problem = TagProblem(fsd, m_fileSet.block); !problem.empty())
        throw Damaged("file set descriptor: " + problem);
    m_root = LongAddress(fsd.data() + kFsdRoot);
}

UdfReader::Block UdfReader::ReadSector(std::uint64_t sector, const std::string& what) {
    Block b{};
    if (sector >= m_sectors || m_image.ReadAt(sector * kSectorSize, b) != b.size())
        throw Damage(EIO, what + " at sector " + Num(sector) + " lies past the end of the image (" +
                              Num(m_sectors) + " sectors): the image is truncated");
    return b;
}

const UdfReader::Partition& UdfReader::PartitionOf(UdfAddress address,
                                                   const std::string& what) const {
    if (address.partition >= m_partitions.size())
        throw Damaged(what + " names partition " + Num(address.partition) + "; the volume has " +
                      Num(m_partitions.size()));
    const Partition& p = m_partitions[address.partition];
    if (!p.problem.empty())
        throw Damaged(what + ": " + p.problem);
    return p;
}

UdfReader::Block UdfReader::ReadBlock(UdfAddress address, const std::string& what) {
    const Partition& p = PartitionOf(address, what);
    if (address.block >= p.length)
        throw Damaged(what + " at block " + Num(address.block) + " lies outside its partition (" +
                      Num(p.length) + " blocks)");
    return ReadSector(p.start + address.block, what);
}

void UdfReader::ReadSequence(Extent sequence) {
    const std::uint64_t blocks =
        std::min<std::uint64_t>(sequence.length / kSectorSize, kMaxSequenceBlocks);
    if (blocks == 0)
        throw Damaged("the volume descriptor sequence is empty");
    std::vector<Block> partitions;
    std::optional<Block> volume;
    for (std::uint64_t i = 0; i < blocks; ++i) {
        const std::uint64_t sector = std::uint64_t{sequence.sector} + i;
        const Block b = ReadSector(sector, "volume descriptor");
        const std::uint16_t id = TagId(b);
        if (id == kTerminatorTag || id == 0)
            break;
        if (const std::string problem = TagProblem(b, static_cast<std::uint32_t>(sector));
            !problem.empty())
            throw Damaged("volume descriptor at sector " + Num(sector) + ": " + problem);
        // Of descriptors that say the same, the one with the highest
        // sequence number holds.
        const auto newer = [&](const Block& old) {
            return Le32(b.data() + kSequenceNumber) > Le32(old.data() + kSequenceNumber);
        };
        if (id == kPartitionTag) {
            auto same = std::find_if(partitions.begin(), partitions.end(), [&](const Block& p) {
                return Le16(p.data() + kPartitionNumber) == Le16(b.data() + kPartitionNumber);
            });
            if (same == partitions.end())
                partitions.push_back(b);
            else if (newer(*same))
                *same = b;
        } else if (id == kLogicalVolumeTag && (!volume || newer(*volume))) {
            volume = b;
        }
    }
    if (!volume)
        throw Damaged("no logical volume descriptor");
    const std::byte* lvd = volume->data();
    if (Le32(lvd + kLvBlockSize) != kSectorSize)
        throw Damaged("logical block size " + Num(Le32(lvd + kLvBlockSize)) +
                      " (DVD-Video uses 2048)");
    const std::uint32_t mapBytes = Le32(lvd + kLvMapTableLength);
    if (mapBytes > kSectorSize - kLvMaps)
        throw Damaged("partition map table of " + Num(mapBytes) + " bytes runs past its block");

    std::vector<Partition> maps;
    std::size_t pos = 0;
    for (std::uint32_t i = 0, count = Le32(lvd + kLvMapCount); i < count; ++i) {
        const std::byte* map = lvd + kLvMaps + pos;
        if (pos + 2 > mapBytes || map[1] < std::byte{2} ||
            pos + std::to_integer<unsigned>(map[1]) > mapBytes)
            throw Damaged("partition map " + Num(i) + " runs past the map table");
        Partition p;
        if (map[0] == std::byte{1} && map[1] == std::byte{6}) {
            p.number = Le16(map + 4);
            for (const Block& pd : partitions) {
                if (Le16(pd.data() + kPartitionNumber) == p.number) {
                    p.start = Le32(pd.data() + kPartitionStart);
                    p.length = Le32(pd.data() + kPartitionLength);
                    p.described = true;
                }
            }
            if (!p.described)
                p.problem = "no partition descriptor for partition " + Num(p.number);
        } else if (map[0] == std::byte{1}) {
            p.problem = "partition map " + Num(i) + " is " +
                        Num(std::to_integer<unsigned>(map[1])) + " bytes long (a type 1 map is 6)";
        } else {
            p.problem = "partition map " + Num(i) + " is of type " +
                        Num(std::to_integer<unsigned>(map[0])) + " (DVD-Video uses type 1)";
        }
        maps.push_back(std::move(p));
        pos += std::to_integer<unsigned>(map[1]);
    }
    m_partitions = std::move(maps);
    m_fileSet = LongAddress(lvd + kLvFileSet);
}

UdfNode UdfReader::ReadNode(UdfAddress icb) {
    const std::string what = "file entry at block " + Num(icb.block);
    const Block b = ReadBlock(icb, "file entry");
    const std::uint16_t id = TagId(b);
    if (id != kFileEntryTag && id != kExtendedFileEntryTag)
        throw Damaged("no file entry at block " + Num(icb.block) + " (tag " + Num(id) + ")");
    if (const std::string problem = TagProblem(b, icb.block); !problem.empty())
        throw Damaged(what + ": " + problem);

    const std::size_t header = id == kFileEntryTag ? kFileEntryHeader : kExtendedFileEntryHeader;
    const std::uint32_t eaLength = Le32(b.data() + header - 8);
    const std::uint32_t adLength = Le32(b.data() + header - 4);
    if (eaLength > kSectorSize - header)
        throw Damaged(what + ": extended attribute length " + Num(eaLength) +
                      " runs past its block");
    if (adLength > kSectorSize - header - eaLength)
        throw Damaged(what + ": allocation descriptor length " + Num(adLength) +
                      " runs past its block");

    UdfNode node;
    node.fileType = Byte(b, kIcbFileType);
    node.folder = node.fileType == kFolderType;
    node.size = Le64(b.data() + kInformationLength);
    const auto ads = std::span<const std::byte>(b).subspan(header + eaLength, adLength);
    const unsigned kind = Le16(b.data() + kIcbFlags) & 7;
    if (kind == kEmbedded) {
        // The file's bytes are the descriptors' area of the entry itself.
        if (node.size > adLength)
            throw Damaged(what + " claims " + Num(node.size) + " bytes and embeds " +
                          Num(adLength));
        const Partition& p = PartitionOf(icb, what);
        node.extents.push_back(
            {(p.start + icb.block) * kSectorSize + header + eaLength, node.size});
        if (node.size == 0)
            node.extents.clear();
        return node;
    }
    if (kind != kShortAds && kind != kLongAds)
        throw Damaged(what + ": allocation descriptors of kind " + Num(kind) +
                      " (DVD-Video uses short or long ones)");
    CollectExtents(ads, kind == kLongAds, icb, node);
    return node;
}

void UdfReader::CollectExtents(std::span<const std::byte> ads, bool longAds, UdfAddress entry,
                               UdfNode& node) {
    const std::string what = "file entry at block " + Num(entry.block);
    const std::size_t adSize = longAds ? 16 : 8;
    std::uint64_t held = 0;
    std::vector<UdfAddress> visited{entry};
    Block more{};
    for (int hops = 0;; ++hops) {
        std::optional<UdfAddress> next;
        for (std::size_t pos = 0; pos + adSize <= ads.size() && !next; pos += adSize) {
            const std::byte* ad = ads.data() + pos;
            const std::uint32_t length = Le32(ad) & kExtentLengthMask;
            const unsigned type = Le32(ad) >> 30;
            if (length == 0)
                break;
            const UdfAddress at =
                longAds ? LongAddress(ad) : UdfAddress{Le32(ad + 4), entry.partition};
            if (type == kNextExtent) {
                next = at;
                break;
            }
            if (node.extents.size() == kMaxExtents)
                throw Damaged(what + " has more than " + Num(kMaxExtents) + " extents");
            const Partition& p = PartitionOf(at, what);
            const std::uint64_t blocks = (length + kSectorSize - 1) / kSectorSize;
            if (at.block > p.length || blocks > p.length - at.block)
                throw Damaged(what + ": an extent of " + Num(length) + " bytes at block " +
                              Num(at.block) + " runs outside its partition (" + Num(p.length) +
                              " blocks)");
            node.extents.push_back({(p.start + at.block) * kSectorSize, length, type == 0});
            held += length;
        }
        if (!next)
            break;
        if (hops == kMaxAllocationHops)
            throw Damaged(what + ": allocation descriptors continue more than " +
                          Num(kMaxAllocationHops) + " times");
        if (std::find(visited.begin(), visited.end(), *next) != visited.end())
            throw Damaged(what + ": allocation descriptors continue in a circle");
        visited.push_back(*next);
        more = ReadBlock(*next, "allocation extent");
        if (TagId(more) != kAllocationExtentTag)
            throw Damaged(what + ": no allocation extent at block " + Num(next->block));
        if (const std::string problem = TagProblem(more, next->block); !problem.empty())
            throw Damaged("allocation extent at block " + Num(next->block) + ": " + problem);
        const std::uint32_t length = Le32(more.data() + kAedLength);
        if (length > kSectorSize - kAedHeader)
            throw Damaged("allocation extent at block " + Num(next->block) + ": length " +
                          Num(length) + " runs past its block");
        ads = std::span<const std::byte>(more).subspan(kAedHeader, length);
    }

    if (node.size > held)
        throw Damaged(what + " claims " + Num(node.size) + " bytes; its extents hold " + Num(held));
    // Only the extents that hold the file's bytes, the last one cut to them.
    std::uint64_t left = node.size;
    std::size_t used = 0;
    while (left > 0) {
        UdfExtent& e = node.extents[used++];
        e.length = std::min(e.length, left);
        left -= e.length;
    }
    node.extents.resize(used);
}

std::vector<UdfFolderEntry> UdfReader::ReadFolder(const UdfNode& folder) {
    if (folder.size > kMaxFolderBytes)
        throw Damaged("a folder of " + Num(folder.size) + " bytes (more than " +
                      Num(kMaxFolderBytes) + ")");
    std::vector<std::byte> data(static_cast<std::size_t>(folder.size));
    std::size_t filled = 0;
    for (const UdfExtent& e : folder.extents) {
        const auto piece = std::span(data).subspan(filled, static_cast<std::size_t>(e.length));
        if (e.recorded && m_image.ReadAt(e.offset, piece) != piece.size())
            throw Damage(EIO, "a folder lies past the end of the image (" + Num(m_sectors) +
                                  " sectors): the image is truncated");
        filled += piece.size();
    }

    std::vector<UdfFolderEntry> entries;
    const std::span<const std::byte> all(data);
    for (std::size_t pos = 0; pos < all.size();) {
        const auto rest = all.subspan(pos);
        // Zeros after the last identifier are padding, not an entry.
        if (std::all_of(rest.begin(), rest.end(), [](std::byte b) { return b == std::byte{0}; }))
            break;
        const std::string where = "folder entry at byte " + Num(pos);
        if (rest.size() < kFidHeader)
            throw Damaged(where + " runs past the folder's end");
        if (TagId(rest) != kFileIdentifierTag)
            throw Damaged("no " + where + " (tag " + Num(TagId(rest)) + ")");
        const std::size_t nameLength = Byte(rest, kFidNameLength);
        const std::size_t implLength = Le16(rest.data() + kFidImplementationLength);
        const std::size_t length = kFidHeader + implLength + nameLength;
        if (length > rest.size())
            throw Damaged(where + ": its name runs past the folder's end");
        const std::size_t padded = std::min((length + 3) / 4 * 4, rest.size());
        if (const std::string problem = TagProblem(rest.first(padded), std::nullopt);
            !problem.empty())
            throw Damaged(std::string(where).append(": ").append(problem));
        pos += padded;

        const unsigned characteristics = Byte(rest, kFidCharacteristics);
        if (characteristics & (kFidDeleted | kFidParent))
            continue;
        std::optional<std::string> name =
            DecodeName(rest.subspan(kFidHeader + implLength, nameLength));
        if (!name || name->empty())
            continue; // no name a DVD-Video file could have
        entries.push_back({std::move(*name), (characteristics & kFidFolder) != 0,
                           LongAddress(rest.data() + kFidIcb)});
    }
    return entries;
}
