/*
 * Words what the run recorded (warnings, resumed, partial, zero-filled and mismatched entries) in
 * three forms. Lines gives one line per fact for the report file. BoxText groups the facts by
 * cell, one line each, under the written summary. Written gives that summary alone. Worrying
 * decides whether the rip had problems that call for a report.
 */
#include "rip/rip_report.h"

#include "platform/path_text.h"
#include "rip/rip_overall.h"
#include "rip/rip_run.h"

#include <algorithm>
#include <utility>

namespace {

std::string Vob(const std::string& name) {
    return name + ".vob: ";
}

// Only exactly 1 takes the singular text, so Plural(0, " cell", " cells") gives "0 cells".
std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

std::string ResumedLine(const ResumedEntry& r) {
    return Vob(r.name) + "resumed from its map: " + std::to_string(r.recovered) +
           " sectors recovered, " + std::to_string(r.remaining) + " remain" +
           (r.remaining ? "" : " (the copy is whole; its map is removed)");
}

std::string PartialLine(const PartialEntry& p) {
    // The stop came during the cell's last read: the copy is whole.
    if (p.map.empty())
        return Vob(p.name) + "stopped as its last sector was read; the copy is whole";
    return Vob(p.name) + "stopped with " + std::to_string(p.held) + " of its " +
           std::to_string(p.sectors) + " sectors read (" + std::to_string(p.read) +
           " this run); kept with its map " + path_text::Shown(p.map) +
           ", and the next rip into this folder goes on from there";
}

std::string MapLine(const ZeroFilledEntry& z) {
    return Vob(z.name) + "the sectors still missing are listed in " + path_text::Shown(z.map) +
           "; rip again into this folder to read only those";
}

// Sectors the source does not hold: no read of it gives them, so no rip
// again is offered for them, only a source that holds them.
std::string MissingLine(const ZeroFilledEntry& z) {
    std::string line = Vob(z.name) + std::to_string(z.missing) +
                       (z.notOnImage ? " sectors not on this image (it is cut short)"
                                     : " sectors not on the disc (its VOB files end early)") +
                       " written as zeros";
    // Only an image that is cut short asks for a whole image; VOB files that end early get no such
    // note.
    if (z.notOnImage)
        line += "; a whole image of the disc is needed for them";
    // The map is offered here only when no sectors were unreadable; otherwise Lines names the map
    // through MapLine instead.
    if (!z.map.empty() && !z.unreadable)
        line += "; its map " + z.map + " lists them, and a rip into this folder from " +
                (z.notOnImage ? "a whole image" : "whole VOB files") + " reads only those";
    return line;
}

// The summary's line for one cell: its facts, joined.
void AddFact(std::vector<std::pair<std::string, std::string>>& cells, const std::string& name,
             const std::string& fact) {
    // A linear search by name keeps the cells in the order of their first fact: partial entries
    // first, then resumed, zero-filled and mismatched ones.
    auto it = std::find_if(cells.begin(), cells.end(),
                           [&](const auto& cell) { return cell.first == name; });
    if (it == cells.end())
        cells.emplace_back(name, Vob(name) + fact);
    else
        it->second += "; " + fact;
}

std::string PacksLine(const MismatchedEntry& m) {
    return Vob(m.name) + m.problem;
}

// A paragraph of the box, set off from the one before it by a blank line.
void Paragraph(std::string& text, const std::string& paragraph) {
    if (paragraph.empty())
        return;
    // No blank line goes before the first paragraph or after text that already ends in a newline.
    // Each warning paragraph ends in one, so consecutive warnings follow one another on single
    // lines.
    text += (text.empty() || text.back() == '\n' ? "" : "\n\n") + paragraph;
}

} // namespace

RipReport::RipReport(RipProgress::Kind end, const RipOverall& overall, const RipRun& run)
    : m_end(end), m_overall(overall), m_run(run) {}

bool RipReport::Mismatched() const {
    return !m_run.m_mismatched.empty();
}

bool RipReport::Worrying() const {
    // Resumed or partial entries on their own do not make a rip worrying.
    return Mismatched() || !m_run.m_zeroFilled.empty() || !m_run.m_warnings.empty();
}

std::vector<std::string> RipReport::Lines(bool verbose) const {
    std::vector<std::string> lines;
    // The file's order is warnings, resumed entries, partial entries, then each zero-filled
    // entry's facts, and last the mismatched entries as two lines each.
    for (const std::string& w : m_run.m_warnings)
        lines.push_back("warning: " + w);
    for (const ResumedEntry& r : m_run.m_resumed)
        lines.push_back(ResumedLine(r));
    for (const PartialEntry& p : m_run.m_partial)
        lines.push_back(PartialLine(p));
    for (const ZeroFilledEntry& z : m_run.m_zeroFilled) {
        if (z.unreadable) {
            std::string line =
                Vob(z.name) + std::to_string(z.unreadable) + " unreadable sectors written as zeros";
            // The sector runs appear only in the verbose form.
            if (verbose && !z.unreadableAt.empty())
                line += " (title-set sectors " + RunsText(z.unreadableAt) + ")";
            lines.push_back(std::move(line));
        }
        if (z.missing)
            lines.push_back(MissingLine(z));
        if (z.pastVobs)
            lines.push_back(Vob(z.name) +
                            Plural(z.pastVobs, " sector of its cell table rows lies",
                                   " sectors of its cell table rows lie") +
                            " past the end of the title VOBs; the copy stops where the VOBs end");
        // The map line is added when sectors were unreadable or none are missing; for an entry
        // with only missing sectors, MissingLine has already named the map.
        if (!z.map.empty() && (z.unreadable || !z.missing))
            lines.push_back(MapLine(z));
    }
    for (const MismatchedEntry& m : m_run.m_mismatched) {
        lines.push_back(m.plain);
        lines.push_back(PacksLine(m));
    }
    return lines;
}

std::string RipReport::Written() const {
    const std::size_t done = m_overall.CellsDone();
    const std::string written = Plural(done, " cell", " cells") + " written, " +
                                RipOverall::Megabytes(m_overall.SectorsFinished()) + ", to " +
                                path_text::ShownFolder(m_overall.DestDir());
    // A rip that finished reports its totals even when no cell was written.
    if (m_end == RipProgress::Kind::AllFinished)
        return written + ".";
    // A stopped or failed rip with no whole cell and no partial copy gives empty text, which
    // BoxText then starts from.
    if (done == 0 && m_run.m_partial.empty())
        return {};
    if (m_end == RipProgress::Kind::Stopped)
        return "Stopped after " + std::to_string(done) + " of " +
               std::to_string(m_overall.Cells()) + " cells: " + written + ".";
    // Any end other than AllFinished or Stopped, Failed included, is worded as a failure.
    return "Before the failure: " + written + ".";
}

std::string RipReport::BoxText() const {
    // One line a cell, whatever befell it; the report file has the rest.
    std::vector<std::pair<std::string, std::string>> cells;
    for (const PartialEntry& p : m_run.m_partial)
        AddFact(cells, p.name,
                p.map.empty()
                    ? std::string("stopped as its last sector was read; the copy is whole")
                    : "stopped with " + std::to_string(p.held) + " of its " +
                          std::to_string(p.sectors) +
                          " sectors read and kept with its map; the next rip into "
                          "this folder goes on from there");
    for (const ResumedEntry& r : m_run.m_resumed)
        AddFact(cells, r.name,
                "resumed from its map, " + std::to_string(r.recovered) + " sectors recovered" +
                    (r.remaining ? "" : "; the copy is whole"));
    for (const ZeroFilledEntry& z : m_run.m_zeroFilled) {
        if (z.unreadable)
            AddFact(cells, z.name,
                    std::to_string(z.unreadable) + " unreadable sectors" +
                        (z.map.empty() ? "" : "; rip again into this folder to read only those"));
        if (z.missing)
            AddFact(cells, z.name,
                    std::to_string(z.missing) +
                        (z.notOnImage ? " sectors not on this image; a whole image is needed"
                                      : " sectors not on the disc (its VOB files end early)"));
        if (z.pastVobs)
            AddFact(cells, z.name,
                    Plural(z.pastVobs, " sector", " sectors") +
                        " past the end of its title VOBs, where the copy stops");
    }
    for (const MismatchedEntry& m : m_run.m_mismatched) {
        // "video01_01_02.vob holds cell 1:3 ...": said after the name once.
        const std::string named = m.name + ".vob ";
        // When the plain text begins with the name and ".vob ", that prefix is cut, because
        // AddFact already puts the name in front.
        AddFact(cells, m.name, m.plain.starts_with(named) ? m.plain.substr(named.size()) : m.plain);
    }
    std::string lines;
    for (const auto& cell : cells)
        lines += "\n" + cell.second;

    std::string text = Written();
    // With an empty summary, the cell paragraph starts the text without a blank line before it.
    if (!lines.empty())
        Paragraph(text, "Copies to look at, one line each:" + lines);
    for (const std::string& warning : m_run.m_warnings)
        Paragraph(text, warning + "\n");
    return text;
}
