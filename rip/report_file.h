#pragma once
// The report a rip leaves in its output folder (velmora-report.txt), so
// that what the summary said is still there once it is closed: what was
// copied, then each problem in plain words with what to do about it,
// followed by the technical line a bug report or a second look needs. Both
// programs make it here and write it through the file layer, like a copy:
// a temporary renamed onto the name, never through a link there.

#include <string>
#include <vector>

class FileLayer;
class RipReport;

class ReportFile {
public:
    static constexpr const char* kName = "velmora-report.txt";

    // copied: the cells this rip wrote (video01_01_02.vob), in queue order;
    // skipped: those whose files were kept as they stood; source: the disc
    // and title set they came from.
    ReportFile(const RipReport& report, std::vector<std::string> copied,
               std::vector<std::string> skipped, std::string source);

    std::string Text() const;

    // Notes the partial copies of earlier rips that stand in destDir (a
    // copy with its map beside it, not one of this rip's), so the report
    // still says what each lacks: the report describes the folder.
    void AddFolder(FileLayer& files, const std::string& destDir);

    // Writes Text() into destDir, the folder's partial copies included;
    // returns the report's path. Throws FileError.
    std::string Write(FileLayer& files, const std::string& destDir);

private:
    struct Earlier {
        std::string name, map; // video01_01_03.vob, video01_01_03.vob.map
        std::uint64_t missing = 0, sectors = 0;
        bool mapReads = false;
    };
    std::vector<Earlier> m_earlier;
    const RipReport& m_report;
    std::vector<std::string> m_copied;
    std::vector<std::string> m_skipped;
    std::string m_source;
};
