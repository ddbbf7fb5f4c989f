#include "cli/facts_output.h"

#include "catalogue/cell_facts_text.h"
#include "catalogue/title_set_facts_reader.h"
#include "cli/json_text.h"
#include "platform/file_error.h"
#include "rip/rip_job.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

using json = nlohmann::ordered_json;

namespace {

json Ranges(const CellEntry& e) {
    json ranges = json::array();
    for (const SectorRun& r : e.Runs())
        ranges.push_back({r.first, r.End() - 1});
    return ranges;
}

} // namespace

bool TakeFlag(std::vector<std::string>& args, const char* flag) {
    const auto end = std::remove(args.begin(), args.end(), flag);
    const bool found = end != args.end();
    args.erase(end, args.end());
    return found;
}

TitleSetFacts ReadOpenTitleSetFacts(CRipJob& job, std::ostream& err) {
    TitleSetFacts facts =
        ReadTitleSetFacts(VideoTsOpener(*job.m_files, job.m_strSourceRoot), job.m_strTitleSet);
    for (const std::string& problem : facts.problems) {
        err << "velmora-rip: " << problem << (problem.ends_with('.') ? " " : ". ")
            << (facts.timesKnown ? "Chapters" : "Playing times and chapters")
            << " are not known.\n";
    }
    return facts;
}

void PrintDrivesJson(const std::vector<std::string>& roots, std::ostream& out,
                     const std::vector<std::optional<DriveFacts>>& facts) {
    auto orNull = [](const std::optional<bool>& v) { return v ? json(*v) : json(nullptr); };
    json doc = json::array();
    for (std::size_t i = 0; i < roots.size(); ++i) {
        json drive = {{"root", roots[i]}};
        if (i < facts.size()) {
            const std::optional<DriveFacts>& f = facts[i];
            drive["model"] = f ? json(f->Model()) : json(nullptr);
            drive["profile"] =
                f && f->profile ? json(drive_cmd::ProfileName(*f->profile)) : json(nullptr);
            drive["encrypted"] = f ? orNull(f->Encrypted()) : json(nullptr);
            drive["gives_sectors"] = f ? orNull(f->GivesSectors()) : json(nullptr);
        }
        doc.push_back(drive);
    }
    out << JsonText(doc) << "\n";
}

std::vector<std::optional<LongestTitle>> LongestTitles(FileLayer& files, const std::string& root,
                                                       const std::vector<TitleSetFile>& sets) {
    std::vector<std::optional<LongestTitle>> longest;
    for (const TitleSetFile& set : sets) {
        try {
            longest.push_back(
                FindLongestTitle(ReadTitleSetFacts(VideoTsOpener(files, root), set.Name())));
        } catch (const FileError&) {
            longest.emplace_back(); // listed all the same, as the row says
        }
    }
    return longest;
}

void PrintTitleSets(const std::vector<TitleSetFile>& sets,
                    const std::vector<std::optional<LongestTitle>>& longest, std::ostream& out) {
    for (std::size_t i = 0; i < sets.size(); ++i) {
        out << sets[i].Row();
        if (i < longest.size() && longest[i])
            out << '\t' << longest[i]->title << '\t' << longest[i]->time.Text();
        out << '\n';
    }
}

void PrintTitleSetsJson(const std::vector<TitleSetFile>& sets,
                        const std::vector<std::optional<LongestTitle>>& longest,
                        std::ostream& out) {
    json doc = json::array();
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const TitleSetFile& set = sets[i];
        unsigned number = 0;
        std::from_chars(set.fileName.data() + 4, set.fileName.data() + 6, number);
        json title = nullptr;
        if (i < longest.size() && longest[i])
            title = {{"title", longest[i]->title}, {"time", longest[i]->time.Text()}};
        doc.push_back({{"file", set.fileName},
                       {"title_set", number},
                       {"bytes", set.size},
                       {"longest_title", title}});
    }
    out << JsonText(doc) << "\n";
}

void PrintList(const CRipJob& job, const TitleSetFacts& facts, std::ostream& out) {
    for (const auto& e : job.m_catalogue) {
        out << e->Name() << '\t' << e->m_nVobId << '\t' << unsigned{e->m_nCellId} << '\t'
            << e->SizeText() << '\t';
        const char* sep = "";
        for (const SectorRun& r : e->Runs()) {
            out << sep << r.first << '-' << r.End() - 1;
            sep = ",";
        }
        const CellFacts* f = facts.Find(e->m_nVobId, e->m_nCellId);
        out << '\t' << (f && f->time ? f->time->Text() : "") << '\t'
            << (f ? ChapterPairsText(f->chapters) : "") << '\n';
    }
}

void PrintListJson(const CRipJob& job, const TitleSetFacts& facts, std::ostream& out) {
    json doc = json::array();
    for (const auto& e : job.m_catalogue) {
        const CellFacts* f = facts.Find(e->m_nVobId, e->m_nCellId);
        json chapters = json::array();
        if (f)
            for (const ChapterRef& c : f->chapters)
                chapters.push_back({{"title", c.title}, {"chapter", c.chapter}});
        json cell = {{"name", e->Name()},
                     {"title_set", job.m_strTitleSet},
                     {"vob", e->m_nVobId},
                     {"cell", e->m_nCellId},
                     {"sectors", e->CopySectors()},
                     {"size_mb", e->DisplaySectors() >> 9},
                     {"ranges", Ranges(*e)},
                     {"time", nullptr},
                     {"frames", nullptr},
                     {"fps", nullptr},
                     {"angle", nullptr},
                     {"chapters", chapters}};
        if (f && f->time) {
            cell["time"] = f->time->Text();
            cell["frames"] = f->time->frames;
            cell["fps"] = f->time->ntsc ? json(29.97) : json(25);
        }
        if (f && f->angle)
            cell["angle"] = f->angle;
        doc.push_back(std::move(cell));
    }
    out << JsonText(doc) << "\n";
}
