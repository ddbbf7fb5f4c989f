/*
 * Turns a finished rip's RipReport, with the names copied and skipped and the source, into the
 * report's plain text and writes it into the output folder. Text lays out a header, the copied and
 * skipped lists, then a Problems section built from the run's failure, zero-filled cells,
 * mismatched cells, warnings and m_earlier. AddFolder fills m_earlier from NAME.vob.map files that
 * stand beside regular NAME.vob copies this run did not report on. Write calls AddFolder before
 * Text, so only a report made through Write, or after an AddFolder call, lists those earlier
 * copies.
 */
#include "rip/report_file.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"
#include "rip/rescue_map.h"
#include "rip/rip_report.h"
#include "rip/rip_run.h"

#include <algorithm>
#include <set>
#include <span>
#include <string_view>

namespace {

// A count with its noun: 1 gives "1 sector", 3 gives "3 sectors".
std::string Sectors(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " sector" : " sectors");
}

// One problem: what happened, what to do, and the technical account.
void Problem(std::string& text, const std::string& what, const std::string& todo,
             const std::string& technical) {
    // Each problem opens with a newline, so a blank line separates it from the heading and from
    // the problem before it.
    text += "\n- " + what + "\n  What to do: " + todo + "\n  Technical: " + technical + "\n";
}

} // namespace

// Only a reference to the report is kept, so the RipReport must outlive this object; Text and
// AddFolder read it through m_report.
ReportFile::ReportFile(const RipReport& report, std::vector<std::string> copied,
                       std::vector<std::string> skipped, std::string source)
    : m_report(report), m_copied(std::move(copied)), m_skipped(std::move(skipped)),
      m_source(std::move(source)) {}

std::string ReportFile::Text() const {
    const RipRun& run = m_report.Run();
    std::string text = "Velmora rip report\n\n";
    if (!m_source.empty())
        text += "From: " + m_source + "\n";
    const std::string written = m_report.Written();
    text += written.empty() ? std::string("Nothing was written.\n") : written + "\n";
    if (m_report.End() == RipProgress::Kind::Stopped)
        text += "The rip was stopped before its end; the cells after the one in hand were not "
                "copied.\n";
    if (!m_copied.empty()) {
        text += "\nCopied:\n";
        for (const std::string& name : m_copied)
            text += "  " + name + "\n";
    }
    if (!m_skipped.empty()) {
        text += "\nSkipped (the files there were kept as they were):\n";
        for (const std::string& name : m_skipped)
            text += "  " + name + "\n";
    }

    // Problems are gathered apart from text so that, when none arise, a single "No problems." line
    // stands in for the whole section.
    std::string problems;
    if (m_report.End() == RipProgress::Kind::Failed)
        Problem(problems, "The rip failed and stopped.",
                "remove the cause named below (a full disk, a disc taken out, a folder that "
                "cannot be written) and rip the cells not copied again.",
                run.m_strFailure);
    // One zero-filled cell can give up to three problems: unreadable sectors, missing sectors and
    // cell-table sectors past the VOBs, each told only when its count is non-zero.
    for (const ZeroFilledEntry& z : run.m_zeroFilled) {
        const std::string vob = z.name + ".vob";
        // When a map was written beside the copy, the advice names it by its base name, as the
        // report sits in the same folder.
        if (z.unreadable)
            Problem(problems,
                    vob + ": " + Sectors(z.unreadable) +
                        " of the disc could not be read; the copy holds zeros there, which "
                        "plays as a short jump or a frozen picture.",
                    z.map.empty()
                        ? "clean the disc (or try another drive) and rip the cell again."
                        : "clean the disc (or try another drive) and rip the cell again into "
                          "this folder: only the sectors still missing are read, from the "
                          "list beside the copy (" +
                              std::string(path_text::BaseName(z.map)) + ").",
                    std::string("unreadable title-set sectors ").append(RunsText(z.unreadableAt)));
        // notOnImage picks which account of the missing sectors is given: past the end of a
        // cut-short image, or VOB files that end early; the else makes them exclusive.
        if (z.missing && z.notOnImage)
            Problem(problems,
                    vob + ": " + Sectors(z.missing) +
                        " are not on this image: it is cut short, and they lie past its end; "
                        "the copy holds zeros there.",
                    "a whole image of the disc is needed: ripping again from this image "
                    "cannot give them. Make the image again from the disc, whole, and rip the "
                    "cell from it into this folder" +
                        (z.map.empty() ? std::string(".")
                                       : ": only the sectors still missing are read, from the "
                                         "list beside the copy (" +
                                             std::string(path_text::BaseName(z.map)) + ")."),
                    std::to_string(z.missing) + " sectors past the end of the image");
        else if (z.missing)
            Problem(problems,
                    vob + ": " + Sectors(z.missing) +
                        " are not on the disc (its VOB files end early); the copy holds "
                        "zeros there.",
                    "the disc image or folder is incomplete: copy it again from the disc, "
                    "then rip the cell again.",
                    std::to_string(z.missing) + " sectors missing from the title VOBs");
        if (z.pastVobs)
            Problem(problems,
                    vob + ": the disc's cell table names " + Sectors(z.pastVobs) +
                        " past the end of its video files; the copy stops where they end.",
                    "nothing: the copy holds all the disc has for this cell.",
                    std::to_string(z.pastVobs) + " sectors of the cell address table past the "
                                                 "title VOBs");
    }
    for (const MismatchedEntry& m : run.m_mismatched)
        Problem(problems, m.plain,
                "play the copy to see what it holds; the disc's tables are wrong, and a "
                "whole-title copy (every cell of the title) holds what plays.",
                m.name + ".vob: " + m.problem);
    // A warning has no separate technical account, so its text fills both places.
    for (const std::string& w : run.m_warnings)
        Problem(problems, w, "nothing, unless the copies named here play wrong.", w);
    // Empty unless AddFolder ran; when a map did not read, missing and sectors stay 0 and the
    // headline says the map does not read instead of giving counts.
    for (const Earlier& e : m_earlier)
        Problem(problems,
                e.name + ": a partial copy from an earlier rip" +
                    (e.mapReads ? ": " + Sectors(e.missing) + " of its " +
                                      std::to_string(e.sectors) + " not yet read."
                                : "; its map does not read."),
                "rip that cell again into this folder: only the sectors still missing are "
                "read, from the list beside the copy (" +
                    e.map + ").",
                e.name + " with its map " + e.map);
    text += problems.empty() ? std::string("\nNo problems.\n") : "\nProblems:\n" + problems;
    return text;
}

void ReportFile::AddFolder(FileLayer& files, const std::string& destDir) {
    // Clearing first keeps a second call, or a second Write, from listing a copy twice.
    m_earlier.clear();
    const RipRun& run = m_report.Run();
    // Names of this run's zero-filled and partial cells, with ".vob", so the scan below leaves
    // them out.
    std::set<std::string> ours;
    for (const ZeroFilledEntry& z : run.m_zeroFilled)
        ours.insert(z.name + ".vob");
    for (const PartialEntry& p : run.m_partial)
        ours.insert(p.name + ".vob");
    std::vector<std::string> names;
    // A folder that cannot be listed leaves the report without earlier copies instead of failing
    // the write.
    try {
        names = files.List(destDir);
    } catch (const FileError&) {
        return;
    }
    // Sorting puts the earlier copies in name order whatever order the listing gave.
    std::sort(names.begin(), names.end());
    constexpr std::string_view kMap = ".map";
    for (const std::string& mapName : names) {
        // A name no longer than ".map" would leave no copy name.
        if (mapName.size() <= kMap.size() || !mapName.ends_with(kMap))
            continue;
        // "video01_01_03.vob.map" gives the copy name "video01_01_03.vob".
        Earlier e{mapName.substr(0, mapName.size() - kMap.size()), mapName};
        if (ours.count(e.name) || !e.name.ends_with(".vob"))
            continue;
        try {
            // A copy that is missing or is not a regular file drops its map from the report.
            if (files.At(path_resolver::Join(destDir, e.name)) != FileLayer::Entry::Regular)
                continue;
            const std::string mapPath = path_resolver::Join(destDir, mapName);
            // A map that is not a regular file or does not parse still lists the copy with
            // mapReads false; a FileError from any check in this block does the same.
            if (files.At(mapPath) == FileLayer::Entry::Regular)
                if (const auto map = RescueMap::ReadFile(files, mapPath)) {
                    e.mapReads = true;
                    e.sectors = map->Sectors();
                    // Every sector not finished counts as missing: 1000 sectors with 940 finished
                    // gives 60.
                    e.missing = map->Sectors() - map->Count(RescueMap::Status::Finished);
                }
        } catch (const FileError&) {
        }
        m_earlier.push_back(std::move(e));
    }
}

std::string ReportFile::Write(FileLayer& files, const std::string& destDir) {
    AddFolder(files, destDir);
    std::string path = path_resolver::Join(destDir, kName);
    const std::string text = Text();
    // The text goes out in one write at offset 0 and Commit follows only if that write returns; an
    // exception from Create, WriteAt or Commit reaches the caller.
    const std::unique_ptr<OutputFile> out = files.Create(path);
    out->WriteAt(0, std::as_bytes(std::span(text)));
    out->Commit();
    return path;
}
