/*
 * Turns a cell's chapters, size and title-set facts into the strings shown for it in a list and a
 * tooltip. CellSummaryLines combines the other texts with the entry's name and sizes. The chapter
 * texts keep the order the chapters are given in and do not sort them.
 */
#include "catalogue/cell_facts_text.h"

#include "catalogue/cell_entry.h"

#include <cstdio>

std::string ChapterPairsText(const std::vector<ChapterRef>& chapters) {
    std::string text;
    for (const ChapterRef& c : chapters) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(c.title) + '.' + std::to_string(c.chapter);
    }
    return text;
}

std::string ChapterSummary(const std::vector<ChapterRef>& chapters) {
    std::string text;
    // Consecutive entries of one title form one segment, and within it consecutive chapter numbers
    // collapse: (1,2) (1,3) (1,5) (2,1) gives "Title 1, chapters 2-3, 5; title 2, chapter 1". A
    // title that comes back later starts a new segment.
    for (std::size_t i = 0; i < chapters.size();) {
        // One title: its chapters as runs, "2-3, 5".
        const unsigned title = chapters[i].title;
        std::string runs;
        std::size_t count = 0;
        while (i < chapters.size() && chapters[i].title == title) {
            std::size_t j = i;
            while (j + 1 < chapters.size() && chapters[j + 1].title == title &&
                   chapters[j + 1].chapter == chapters[j].chapter + 1)
                ++j;
            runs += (runs.empty() ? "" : ", ") + std::to_string(chapters[i].chapter);
            if (j > i)
                runs += '-' + std::to_string(chapters[j].chapter);
            count += j - i + 1;
            i = j + 1;
        }
        text += text.empty() ? "Title " : "; title ";
        text += std::to_string(title) + (count == 1 ? ", chapter " : ", chapters ") + runs;
    }
    return text;
}

std::string MegabytesText(std::uint64_t sectors) {
    char text[32];
    // 1000 sectors is 1.95 MiB and prints "2.0 MB".
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(sectors) / 512.0);
    return text;
}

std::vector<std::string> CellSummaryLines(const CellEntry& entry, const TitleSetFacts* facts) {
    std::vector<std::string> lines{entry.Name()};
    const CellFacts* f = facts ? facts->Find(entry.m_nVobId, entry.m_nCellId) : nullptr;
    // A null facts pointer or unread times give "unknown"; only known times with no row for this
    // pair say no title plays it.
    if (!facts || !facts->timesKnown)
        lines.emplace_back("Playing time unknown");
    else if (!f)
        lines.emplace_back("Not played by any title");
    else
        lines.emplace_back(f->time ? "Plays " + f->time->Text() : "Playing time unknown");
    if (f && f->angle)
        lines.emplace_back("Angle " + std::to_string(f->angle));
    if (f && !f->chapters.empty())
        lines.emplace_back(ChapterSummary(f->chapters));
    else if (facts && facts->chaptersKnown && f)
        lines.emplace_back("In no chapter");
    // The size counts every run whole, including sectors past the title VOBs, which the next line
    // then reports.
    const std::uint64_t sectors = entry.CopySectors();
    lines.emplace_back(MegabytesText(sectors) + ", " + std::to_string(sectors) + " sectors");
    if (const std::uint64_t past = entry.SectorsPastVobs())
        lines.emplace_back(std::to_string(past) + (past == 1 ? " of them lies" : " of them lie") +
                           " past the end of the title VOBs: a copy stops there");
    return lines;
}
