/*
 * Turns the worker's decoded progress messages into whole-rip totals. The constructor fixes each
 * entry's sector count and their sum, Apply moves the current entry, its ticks and its bad-block
 * counts along, and the readers derive sectors done, time left and a status line from that state.
 * SecondsLeft only means something after Start, with now taken from the same clock as later calls.
 */
#include "rip/rip_overall.h"

#include "rip/rip_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

RipOverall::RipOverall(std::vector<std::uint64_t> entrySectors, std::string destDir)
    : m_sizes(std::move(entrySectors)), m_destDir(std::move(destDir)),
      m_total(std::accumulate(m_sizes.begin(), m_sizes.end(), std::uint64_t{0})) {}

std::vector<std::uint64_t> RipOverall::EntrySectors(const CellList& queue) {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(queue.size());
    for (const auto& entry : queue)
        sizes.push_back(entry->SectorsWithinVobs());
    return sizes;
}

void RipOverall::Start(double now) {
    m_start = now;
}

void RipOverall::Apply(const RipProgress& message) {
    using Kind = RipProgress::Kind;
    switch (message.kind) {
    case Kind::EntryStarted:
        m_current = message.value;
        m_inEntry = 0;
        break;
    case Kind::Tick:
        // Ticks count in whole 511-sector steps and can run past the entry's size; SectorsDone
        // caps them.
        m_inEntry += rip_msg::kTickSectors;
        break;
    case Kind::BadBlocks:
        // The worker sends a running total for the entry, so the value replaces the count rather
        // than adding to it.
        m_badBlocksInEntry = message.value;
        break;
    case Kind::EntryFinished:
        if (m_current < m_sizes.size())
            m_finishedSectors += m_sizes[m_current];
        ++m_cellsDone;
        m_inEntry = 0;
        // The entry's bad blocks move into the rip total, and the count starts again at zero for
        // the next entry.
        m_badBlocks += std::exchange(m_badBlocksInEntry, 0);
        break;
    case Kind::AllFinished:
    case Kind::Stopped:
    case Kind::Failed:
        // A cell cut short leaves no file: only whole cells count as done.
        m_ended = true;
        m_inEntry = 0;
        break;
    default:
        break;
    }
}

std::uint64_t RipOverall::SectorsDone() const {
    // A tick never counts past the entry it belongs to.
    const std::uint64_t size = m_current < m_sizes.size() ? m_sizes[m_current] : 0;
    // With sizes {1000, 2000}, the first entry finished and 3 ticks into the second: 1000 +
    // min(1533, 2000) = 2533; the outer min keeps the result within the total.
    return std::min(m_total, m_finishedSectors + std::min(m_inEntry, size));
}

std::optional<std::uint64_t> RipOverall::SecondsLeft(double now) const {
    const double elapsed = now - m_start;
    const std::uint64_t done = SectorsDone();
    if (elapsed < kSettleSeconds || done == 0)
        return std::nullopt;
    // Scales the remaining sectors by the time per sector so far: 10 s for 2500 of 10000 sectors
    // leaves 7500 × 10 / 2500 = 30 s.
    const double left = static_cast<double>(m_total - done) * elapsed / static_cast<double>(done);
    return static_cast<std::uint64_t>(std::llround(left));
}

std::string RipOverall::Megabytes(std::uint64_t sectors) {
    char text[32];
    // 512 sectors count as one megabyte; below 100 MB one decimal is shown, so 205 sectors gives
    // "0.4 MB".
    if (sectors < std::uint64_t{100} * 512)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(sectors) / 512.0);
    else
        std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(sectors / 512));
    return text;
}

std::string RipOverall::Duration(std::uint64_t seconds) {
    if (seconds < 60)
        return "less than a minute";
    // Rounds up to whole minutes: 61 s gives "about 2 min".
    const std::uint64_t minutes = (seconds + 59) / 60;
    char text[48];
    if (minutes < 60)
        std::snprintf(text, sizeof text, "about %llu min",
                      static_cast<unsigned long long>(minutes));
    else
        std::snprintf(text, sizeof text, "about %llu h %02llu min",
                      static_cast<unsigned long long>(minutes / 60),
                      static_cast<unsigned long long>(minutes % 60));
    return text;
}

std::string RipOverall::Line(double now) const {
    std::string line = std::to_string(m_cellsDone) + " of " + std::to_string(Cells()) +
                       (Cells() == 1 ? " cell, " : " cells, ");
    // "0.4 of 12.0 MB": the unit once, after the total.
    std::string done = Megabytes(SectorsDone());
    // Drops the trailing " MB", which is three characters, so the unit appears only after the
    // total.
    done.resize(done.size() - 3);
    line += done + " of " + Megabytes(m_total);
    if (const std::uint64_t bad = BadBlocks())
        line +=
            ", " + std::to_string(bad) + (bad == 1 ? " unreadable block" : " unreadable blocks");
    if (m_ended)
        return line;
    if (const auto left = SecondsLeft(now))
        line += ", " + Duration(*left) + " left";
    return line;
}
