/*
 * Turns the --title and --chapter arguments into a TitleChoice and then into cell pairs for the
 * rip request. ParseTitleChoice checks only the syntax and the order of the numbers. AddTitleCells
 * checks the choice against the title set's facts, widens an unset first chapter to the whole
 * title, and appends each played cell once, so several choices can be merged into one pairs list.
 */
#include "cli/title_choice.h"

#include "catalogue/title_cells.h"
#include "cli/rip_command.h"
#include "platform/number_text.h"

#include <algorithm>
#include <ostream>
#include <string_view>

namespace {

// Rejects zero as well as text ParseNumber cannot read, so title and chapter numbers start at 1.
std::optional<unsigned> Positive(std::string_view text) {
    unsigned value = 0;
    if (!ParseNumber(text, value) || value == 0)
        return std::nullopt;
    return value;
}

// Lists the titles for the error message, e.g. "1 (12 chapters), 2 (1 chapter)".
std::string TitlesText(const TitleSetFacts& facts) {
    std::string text;
    for (const TitlePlay& t : facts.titles) {
        text += text.empty() ? "" : ", ";
        text += std::to_string(t.title) + " (" + std::to_string(t.chapters.size()) +
                (t.chapters.size() == 1 ? " chapter)" : " chapters)");
    }
    return text;
}

} // namespace

std::optional<TitleChoice> ParseTitleChoice(const std::string& title, const std::string* chapters) {
    TitleChoice choice;
    const auto n = Positive(title);
    if (!n)
        return std::nullopt;
    choice.title = *n;
    if (!chapters)
        return choice;
    const std::string_view text = *chapters;
    // Without a dash, substr(0, npos) is the whole text and b repeats a, so "4" chooses chapters 4
    // to 4; "7-3" fails because b is less than a.
    const auto dash = text.find('-');
    const auto a = Positive(text.substr(0, dash));
    const auto b = dash == std::string_view::npos ? a : Positive(text.substr(dash + 1));
    if (!a || !b || *b < *a)
        return std::nullopt;
    choice.firstChapter = *a;
    choice.lastChapter = *b;
    return choice;
}

int AddTitleCells(const TitleSetFacts& facts, const std::string& titleSet,
                  const TitleChoice& choice, CellPairs& pairs, std::ostream& err) {
    if (!facts.chaptersKnown) {
        err << "velmora-rip: the titles and chapters of " << titleSet << " are not known\n";
        return exit_code::kFailure;
    }
    const TitlePlay* title = facts.FindTitle(choice.title);
    if (!title) {
        err << "velmora-rip: " << titleSet << " has no title " << choice.title;
        if (facts.titles.empty())
            err << "; it plays no title of the disc\n";
        else
            err << "; its titles: " << TitlesText(facts) << "\n";
        return exit_code::kUsage;
    }
    unsigned first = choice.firstChapter, last = choice.lastChapter;
    if (first == 0) {
        first = 1;
        last = static_cast<unsigned>(title->chapters.size());
    }
    // Only last needs checking against the title, since ParseTitleChoice already ensured 1 <=
    // first <= last; for a title of 5 chapters, "--chapter 4-6" is refused by naming chapter 6.
    if (last > title->chapters.size()) {
        err << "velmora-rip: title " << choice.title << " has no chapter " << last
            << "; its chapters: 1-" << title->chapters.size() << "\n";
        return exit_code::kUsage;
    }
    const std::vector<CellKey> cells = title_cells::OfTitle(*title, first, last);
    for (const CellKey& key : cells) {
        const std::pair pair{key.vobId, key.cellId};
        // The search keeps pairs free of duplicates while keeping the first position of each, so
        // playback order survives across several titles.
        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end())
            pairs.push_back(pair);
    }
    // No pairs would mean every cell to the rip command.
    if (cells.empty()) {
        err << "velmora-rip: title " << choice.title << " plays no cells there\n";
        return exit_code::kFailure;
    }
    return exit_code::kOk;
}
