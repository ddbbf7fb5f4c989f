#include "rip/copy_layout.h"

#include <algorithm>

CopyLayout::CopyLayout(const std::vector<SectorRange>& ranges) {
    m_pieces.reserve(ranges.size());
    std::uint64_t at = 0;
    for (const SectorRange& range : ranges)
        if (const std::uint64_t n = SectorCount(range)) {
            m_pieces.push_back({at, range.start, n});
            at += n;
        }
}

CopyLayout::Place CopyLayout::Locate(std::uint64_t o) const {
    const auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), o,
                                     [](std::uint64_t v, const Piece& p) { return v < p.out; });
    const auto i = static_cast<std::size_t>(std::prev(it) - m_pieces.begin());
    const Piece& p = m_pieces[i];
    return {i, p.source + (o - p.out), p.End() - o};
}
