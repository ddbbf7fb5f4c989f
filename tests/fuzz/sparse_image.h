#pragma once
// A disc image held in memory as the sectors that carry something, the rest
// reading as zeros: the form of the UDF fuzz inputs and seeds, so an image
// whose file system spans megabytes is a few KB (make_udf_seeds.py says the
// format). A flag asks for every descriptor's tag to be made right first, so
// that mutations reach past the checksums into the fields behind them.

#include "platform/file_layer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class SparseImage final : public InputFile {
public:
    // Any bytes make an image: a short header reads as zeros, a record cut
    // short keeps what is there.
    SparseImage(std::span<const std::uint8_t> input, std::string path);

    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override;
    std::uint64_t Size() override { return m_size; }
    const std::string& Path() const override { return m_path; }

private:
    using Sectors = std::map<std::uint64_t, std::vector<std::byte>>;

    std::shared_ptr<const Sectors> m_sectors;
    std::uint64_t m_size = 0;
    std::string m_path;
};
