#include "catalogue/longest_title.h"

std::string LongestTitle::Text() const {
    return "title " + std::to_string(title) + ", " + time.Text();
}

std::optional<LongestTitle> FindLongestTitle(const TitleSetFacts& facts) {
    std::optional<LongestTitle> longest;
    for (const TitlePlay& play : facts.titles) {
        PlayTime total;
        bool known = false;
        for (const std::vector<CellKey>& chapter : play.chapters)
            for (const CellKey& key : chapter) {
                const CellFacts* cell = facts.Find(key.vobId, key.cellId);
                // The other angles of a block play beside the first, not after it.
                if (!cell || !cell->time || cell->angle > 1)
                    continue;
                total.frames += cell->time->frames;
                total.ntsc = cell->time->ntsc;
                known = true;
            }
        if (known && (!longest || total.Milliseconds() > longest->time.Milliseconds()))
            longest = LongestTitle{play.title, total};
    }
    return longest;
}
