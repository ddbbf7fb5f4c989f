#pragma once
// The file layer's rules, once for every system, over the system's own
// calls (system_files.h and each layer's handles): where a path's folder
// ends, how a read past the cache falls back for good when the system
// refuses its alignment, what a hold of an output folder is, and which
// hidden temporaries are leftovers.

#include "platform/aligned_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace file_rules {

// The folder and the name of path: "." for a bare name, the root for a
// name just below it.
std::pair<std::string, std::string> SplitPath(const std::string& path);

// Reads past the system's cache: exactly the bytes asked for (reading a
// neighbour too could make a good sector fail with a bad one), through an
// aligned buffer of its own, as such reads take only aligned offsets,
// lengths and buffers. Where the system refuses (no handle past the cache,
// or an alignment its file system does not take), the ordinary read serves
// from then on.
class DirectReads {
public:
    // direct(pos, bounce) reads past the cache: the bytes read, nothing
    // when the system refuses; it throws on any other failure.
    // cached(pos, buf) reads the other way.
    template <typename Direct, typename Cached>
    std::size_t Read(std::uint64_t pos, std::span<std::byte> buf, Direct&& direct,
                     Cached&& cached) {
        if (m_usable && pos % kUnit == 0 && buf.size() % kUnit == 0) {
            const std::span<std::byte> bounce = m_bounce.Take(buf.size());
            if (const std::optional<std::size_t> got = direct(pos, bounce)) {
                const std::size_t n = std::min(*got, buf.size());
                std::memcpy(buf.data(), bounce.data(), n);
                return n;
            }
            m_usable = false;
        }
        return cached(pos, buf);
    }

private:
    static constexpr std::size_t kUnit = 512; // the smallest sector size
    bool m_usable = true;
    AlignedBuffer m_bounce;
};

} // namespace file_rules
