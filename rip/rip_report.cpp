#include "rip/rip_report.h"

#include "platform/path_text.h"
#include "rip/rip_overall.h"
#include "rip/rip_run.h"

namespace {

std::string Vob(const std::string& name) {
    return name + ".vob: ";
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

std::string ResumedLine(const ResumedEntry& r) {
    return Vob(r.name) + "resumed from its map: " + std::to_string(r.recovered) +
           " sectors recovered, " + std::to_string(r.remaining) + " remain" +
           (r.remaining ? "" : " (the copy is whole; its map is removed)");
}

std::string PartialLine(const PartialEntry& p) {
    return Vob(p.name) + "stopped with " + std::to_string(p.held) + " of its " +
           std::to_string(p.sectors) + " sectors read (" + std::to_string(p.read) +
           " this run); kept with its map " + path_text::Shown(p.map) +
           ", and the next rip into this folder goes on from there";
}

std::string MapLine(const ZeroFilledEntry& z) {
    return Vob(z.name) + "the sectors still missing are listed in " + path_text::Shown(z.map) +
           "; rip again into this folder to read only those";
}

std::string PacksLine(const MismatchedEntry& m) {
    return Vob(m.name) + m.problem;
}

// A paragraph of the box, set off from the one before it by a blank line.
void Paragraph(std::string& text, const std::string& paragraph) {
    if (paragraph.empty())
        return;
    text += (text.empty() || text.back() == '\n' ? "" : "\n\n") + paragraph;
}

} // namespace

RipReport::RipReport(RipProgress::Kind end, const RipOverall& overall, const RipRun& run)
    : m_end(end), m_overall(overall), m_run(run) {}

bool RipReport::Mismatched() const {
    return !m_run.m_mismatched.empty();
}

bool RipReport::Worrying() const {
    return Mismatched() || !m_run.m_zeroFilled.empty() || !m_run.m_warnings.empty();
}

std::vector<std::string> RipReport::Lines(bool verbose) const {
    std::vector<std::string> lines;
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
            if (verbose && !z.unreadableAt.empty())
                line += " (title-set sectors " + RunsText(z.unreadableAt) + ")";
            lines.push_back(std::move(line));
        }
        if (z.missing)
            lines.push_back(Vob(z.name) + std::to_string(z.missing) +
                            " sectors not on the disc (its VOB files end early) written as zeros");
        if (z.pastVobs)
            lines.push_back(Vob(z.name) +
                            Plural(z.pastVobs, " sector of its cell table rows lies",
                                   " sectors of its cell table rows lie") +
                            " past the end of the title VOBs; the copy stops where the VOBs end");
        if (!z.map.empty())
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
    if (m_end == RipProgress::Kind::AllFinished)
        return written + ".";
    if (done == 0 && m_run.m_partial.empty())
        return {};
    if (m_end == RipProgress::Kind::Stopped)
        return "Stopped after " + std::to_string(done) + " of " +
               std::to_string(m_overall.Cells()) + " cells: " + written + ".";
    return "Before the failure: " + written + ".";
}

std::string RipReport::BoxText() const {
    std::string zeros, past;
    for (const ZeroFilledEntry& z : m_run.m_zeroFilled) {
        // Appended piece by piece: GCC 12 warns (-Wrestrict) about the
        // overlap it imagines in "\n" + a temporary string.
        if (z.unreadable) {
            zeros += '\n';
            zeros += Vob(z.name);
            zeros += std::to_string(z.unreadable);
            zeros += " unreadable sectors";
        }
        if (z.missing) {
            zeros += '\n';
            zeros += Vob(z.name);
            zeros += std::to_string(z.missing);
            zeros += " sectors not on the disc";
        }
        if (z.pastVobs) {
            past += '\n';
            past += Vob(z.name);
            past += Plural(z.pastVobs, " sector", " sectors");
        }
    }
    std::string mismatched;
    for (const MismatchedEntry& m : m_run.m_mismatched)
        mismatched += "\n" + m.plain + "\n(" + PacksLine(m) + ")";
    std::string rescue;
    for (const ResumedEntry& r : m_run.m_resumed)
        rescue += ResumedLine(r) + "\n";
    for (const PartialEntry& p : m_run.m_partial)
        rescue += PartialLine(p) + "\n";
    for (const ZeroFilledEntry& z : m_run.m_zeroFilled)
        if (!z.map.empty())
            rescue += MapLine(z) + "\n";

    std::string text = Written();
    const auto headed = [&text](const char* heading, const std::string& lines) {
        if (!lines.empty())
            Paragraph(text, heading + lines);
    };
    headed("Some sectors were written as zeros:\n", zeros);
    headed("The disc's cell table names sectors past the end of its title VOBs; these copies "
           "stop where the VOBs end:\n",
           past);
    headed("These copies disagree with the disc's navigation packs (the cell table names other "
           "sectors):\n",
           mismatched);
    Paragraph(text, rescue);
    for (const std::string& warning : m_run.m_warnings)
        Paragraph(text, warning + "\n");
    return text;
}
