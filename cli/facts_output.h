#pragma once
// What velmora-rip prints about discs, title sets and cells: the `list`
// lines with their playing time and chapters, and the --json documents of
// drives, titlesets and list (field names are part of the interface; the
// README lists them).

#include "catalogue/longest_title.h"
#include "catalogue/title_set_facts.h"
#include "catalogue/title_set_finder.h"
#include "platform/drive_file.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class CRipJob;
class FileLayer;

// Removes every occurrence of flag from args; true when there was one.
bool TakeFlag(std::vector<std::string>& args, const char* flag);

// The facts of the job's open title set. Whatever is not known is said once
// on err, each problem on its own line.
TitleSetFacts ReadOpenTitleSetFacts(CRipJob& job, std::ostream& err);

// [{"root": "/media/cdrom0/"}, ...]; with facts (one per root, nothing
// where the drive does not say) also "model", "profile", "encrypted" and
// "gives_sectors", each null when not known.
void PrintDrivesJson(const std::vector<std::string>& roots, std::ostream& out,
                     const std::vector<std::optional<DriveFacts>>& facts = {});

// Each title set's longest title, read from the title sets' own tables;
// nothing for one whose times are not known.
std::vector<std::optional<LongestTitle>> LongestTitles(FileLayer& files, const std::string& root,
                                                       const std::vector<TitleSetFile>& sets);

// One line per title set: its row ("VTS_01_0.IFO    12KB"), then, when
// known, its longest title's number and playing time, tab-separated.
void PrintTitleSets(const std::vector<TitleSetFile>& sets,
                    const std::vector<std::optional<LongestTitle>>& longest, std::ostream& out);

// [{"file": "VTS_01_0.IFO", "title_set": 1, "bytes": 12288,
//   "longest_title": {"title": 1, "time": "1:52:07.480"} or null}, ...]
void PrintTitleSetsJson(const std::vector<TitleSetFile>& sets,
                        const std::vector<std::optional<LongestTitle>>& longest, std::ostream& out);

// The catalogue, one line per entry: the five tab-separated columns, then
// the playing time (H:MM:SS.mmm) and the chapters (1.3 2.1), empty when not
// known.
void PrintList(const CRipJob& job, const TitleSetFacts& facts, std::ostream& out);

// The catalogue as an array of objects, see the README.
void PrintListJson(const CRipJob& job, const TitleSetFacts& facts, std::ostream& out);
