#include "catalogue/title_set_facts.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kAngleBlock = 1;
constexpr std::uint8_t kFirstOfBlock = 1;
// A title has at most 999 chapters; real discs link each cell to a handful
// of places. Far more links than this come only from damaged tables that
// point many chapters at the same large chain.
constexpr std::size_t kMaxChapterLinks = 1u << 20;

void AddTimesAndAngles(const PgcTable& pgcs, TitleSetFacts& facts) {
    for (std::size_t n = 1; n <= pgcs.chains.size(); ++n) {
        unsigned angle = 0;
        for (const PlaybackCell& cell : pgcs.At(n).cells) {
            // Angle cells sit side by side in the chain; the first cell of
            // the block is angle 1.
            if (cell.blockType == kAngleBlock && cell.blockMode != 0)
                angle = cell.blockMode == kFirstOfBlock ? 1 : angle + 1;
            else
                angle = 0;
            CellFacts& f = facts.cells[CellKey{cell.vobId, cell.cellId}];
            if (!f.time)
                f.time = cell.time;
            if (!f.angle)
                f.angle = angle;
        }
    }
}

// The cells chapter k of a title plays: from its programme's entry cell up
// to the next chapter's programme when that follows in the same chain,
// otherwise to the chain's end.
std::vector<CellKey> ChapterCells(const PgcTable& pgcs, const std::vector<PartOfTitle>& parts,
                                  std::size_t k) {
    const PartOfTitle& part = parts[k];
    if (part.pgcn == 0 || part.pgcn > pgcs.chains.size())
        return {};
    const ProgramChain& chain = pgcs.At(part.pgcn);
    if (part.pgn == 0 || part.pgn > chain.programs.size())
        return {};
    const std::size_t first = chain.programs[part.pgn - 1] - 1u;
    std::size_t end = chain.cells.size();
    if (k + 1 < parts.size()) {
        const PartOfTitle& next = parts[k + 1];
        if (next.pgcn == part.pgcn && next.pgn > part.pgn && next.pgn <= chain.programs.size())
            end = chain.programs[next.pgn - 1] - 1u;
    }
    std::vector<CellKey> cells;
    for (std::size_t c = first; c < end; ++c) {
        const CellKey key{chain.cells[c].vobId, chain.cells[c].cellId};
        if (std::find(cells.begin(), cells.end(), key) == cells.end())
            cells.push_back(key);
    }
    return cells;
}

} // namespace

const CellFacts* TitleSetFacts::Find(std::uint16_t vobId, std::uint8_t cellId) const {
    const auto it = cells.find(CellKey{vobId, cellId});
    return it == cells.end() ? nullptr : &it->second;
}

const TitlePlay* TitleSetFacts::FindTitle(unsigned discTitle) const {
    for (const TitlePlay& t : titles)
        if (t.title == discTitle)
            return &t;
    return nullptr;
}

TitleSetFacts JoinTitleSetFacts(const PgcTable& pgcs,
                                const std::vector<std::vector<PartOfTitle>>* pttTable,
                                const std::vector<DiscTitle>* titleTable, unsigned titleSetNumber) {
    TitleSetFacts facts;
    facts.timesKnown = true;
    AddTimesAndAngles(pgcs, facts);
    if (!pttTable || !titleTable)
        return facts;

    std::vector<bool> seen(pttTable->size());
    std::size_t links = 0;
    for (std::size_t i = 0; i < titleTable->size(); ++i) {
        const DiscTitle& row = (*titleTable)[i];
        // Each title of the title set is one disc title; a second row for
        // it is damage and is left out.
        if (row.titleSet != titleSetNumber || row.vtsTitle == 0 ||
            row.vtsTitle > pttTable->size() || seen[row.vtsTitle - 1u])
            continue;
        seen[row.vtsTitle - 1u] = true;
        const std::vector<PartOfTitle>& parts = (*pttTable)[row.vtsTitle - 1u];
        TitlePlay play{static_cast<unsigned>(i + 1), {}};
        for (std::size_t k = 0; k < parts.size() && k < 999; ++k) {
            play.chapters.push_back(ChapterCells(pgcs, parts, k));
            links += play.chapters.back().size();
            if (links > kMaxChapterLinks) {
                facts.titles.clear();
                for (auto& [key, f] : facts.cells)
                    f.chapters.clear();
                facts.problems.emplace_back("chapters point at far more cells than a disc has");
                return facts;
            }
            const ChapterRef place{play.title, static_cast<unsigned>(k + 1)};
            for (const CellKey& key : play.chapters.back())
                facts.cells[key].chapters.push_back(place);
        }
        facts.titles.push_back(std::move(play));
    }
    facts.chaptersKnown = true;
    for (auto& [key, f] : facts.cells) {
        std::sort(f.chapters.begin(), f.chapters.end());
        f.chapters.erase(std::unique(f.chapters.begin(), f.chapters.end()), f.chapters.end());
    }
    return facts;
}
