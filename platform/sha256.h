#pragma once
// SHA-256 (FIPS 180-4) of a byte string, fed in pieces; the digest as 64
// lower-case hex digits. Small enough to carry here rather than pull in a
// crypto library for one fingerprint.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class Sha256 {
public:
    Sha256();
    void Add(std::span<const std::byte> data);
    // The digest of everything added; the object is spent afterwards.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> m_h{};
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_fill = 0;
    std::uint64_t m_length = 0; // bytes
};
