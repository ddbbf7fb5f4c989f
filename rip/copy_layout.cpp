/*
 * Lays the non-empty runs end to end and finds a copy sector's piece by binary search on the piece
 * starts.
 */
#include "rip/copy_layout.h"

#include <algorithm>

CopyLayout::CopyLayout(std::span<const SectorRun> runs) {
    m_pieces.reserve(runs.size());
    std::uint64_t at = 0;
    for (const SectorRun& run : runs)
        if (!run.Empty()) {
            m_pieces.push_back({run, at});
            at += run.count;
        }
}

CopyLayout::Place CopyLayout::Locate(std::uint64_t o) const {
    const auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), o,
                                     [](std::uint64_t v, const Piece& p) { return v < p.out; });
    const auto i = static_cast<std::size_t>(std::prev(it) - m_pieces.begin());
    const Piece& p = m_pieces[i];
    // Example: with pieces {1000, 10 sectors, out 0} and {5000, 4 sectors, out 10}, o = 12 falls
    // in piece 1, which gives sector 5002 with 2 sectors left.
    return {i, p.source.first + (o - p.out), p.Out().End() - o};
}
