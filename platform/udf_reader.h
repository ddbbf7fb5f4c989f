#pragma once
// Reads the descriptors of a UDF file system from an image, as far as
// DVD-Video uses them: the anchor, the volume descriptor sequence (partition
// and logical volume), the file set, file entries with their allocation
// descriptors, and folders' file identifiers. Every length a descriptor
// claims is checked against its block, its partition and the image before
// it is used, and every walk is bounded: a damaged image is a Damage
// exception, never a read out of bounds, a runaway allocation or a loop.

#include "platform/dvd_sector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class InputFile;

// A block of a partition, as descriptors name it.
struct UdfAddress {
    std::uint32_t block = 0;
    std::uint16_t partition = 0; // partition reference number
    bool operator==(const UdfAddress&) const = default;
};

// A piece of a file, in bytes of the image.
struct UdfExtent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool recorded = true; // false: allocated or not, it reads as zeros
};

// What a file entry says: the kind, the size, and the extents that hold the
// size's bytes in order (the last one cut to the size).
struct UdfNode {
    bool folder = false;
    unsigned fileType = 0;
    std::uint64_t size = 0;
    std::vector<UdfExtent> extents;
};

// One entry of a folder (not the parent, not a deleted one).
struct UdfFolderEntry {
    std::string name; // UTF-8
    bool folder = false;
    UdfAddress icb;
};

class UdfReader {
public:
    // What is wrong with the file system, and the nearest errno: EUCLEAN for
    // a damaged structure, EIO where the image ends before what it holds.
    class Damage : public std::runtime_error {
    public:
        Damage(int error, const std::string& what) : std::runtime_error(what), m_error(error) {}
        int error() const { return m_error; }

    private:
        int m_error;
    };

    // Finds the anchor, the partitions and the file set. An image with no
    // anchor at all holds no UDF (HasUdf() false); a damaged one throws
    // Damage; a failing read throws the image's FileError.
    explicit UdfReader(InputFile& image);

    bool HasUdf() const { return m_hasUdf; }
    UdfAddress Root() const { return m_root; }

    UdfNode ReadNode(UdfAddress icb);
    std::vector<UdfFolderEntry> ReadFolder(const UdfNode& folder);

private:
    using Block = std::array<std::byte, kSectorSize>;
    struct Extent {
        std::uint32_t sector = 0;
        std::uint32_t length = 0;
    };
    struct Partition {
        std::uint16_t number = 0;
        std::uint64_t start = 0;  // sector
        std::uint64_t length = 0; // blocks
        bool described = false;
        std::string problem; // why the map cannot be used
    };
    Block ReadSector(std::uint64_t sector, const std::string& what);
    Block ReadBlock(UdfAddress address, const std::string& what);
    const Partition& PartitionOf(UdfAddress address, const std::string& what) const;
    void ReadSequence(Extent sequence);
    void CollectExtents(std::span<const std::byte> ads, bool longAds, UdfAddress entry,
                        UdfNode& node);

    InputFile& m_image;
    std::uint64_t m_sectors = 0;
    bool m_hasUdf = false;
    std::vector<Partition> m_partitions; // by partition reference number
    UdfAddress m_fileSet;
    UdfAddress m_root;
};
