/*
 * Checks video*.vob copies named on the command line, given singly or as folders, and reports each
 * one as a line or as a JSON object. Expand turns each argument into Checked entries by running
 * CopyVerifier on the file, or on every copy-named file of a folder. Judge then adds what a rescue
 * map beside the file or the folder's checksum record says. StatusOf reduces the result to one
 * word that drives Line, Json and the exit status, and RunVerify keeps the most serious of those
 * words across all arguments.
 */
#include "cli/verify_command.h"

#include "cli/facts_output.h"
#include "cli/json_text.h"
#include "cli/rip_command.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "rip/checksum_file.h"
#include "rip/copy_verifier.h"
#include "rip/rescue_map.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

using json = nlohmann::ordered_json;
using Kind = CopyVerifier::Outcome::Kind;

namespace {

// One file's verifier outcome plus the standing Judge derives for it; missing and mapReads mean
// something only when standing is Partial.
struct Checked {
    std::string file;
    CopyVerifier::Outcome outcome;
    // What the file is beside its check: a partial copy (a map stands
    // beside it), one that changed since it was recorded whole, or one that
    // its record proves whole.
    enum class Standing { Unrecorded, Partial, Changed, Recorded } standing = Standing::Unrecorded;
    std::uint64_t missing = 0; // a partial copy's sectors its map does not call finished
    bool mapReads = false;
};

// Sets what the map beside the file and the folder's checksum record say.
void Judge(Checked& c) {
    // A file the verifier could not check stays Unrecorded, and Line and StatusOf report only its
    // error.
    if (c.outcome.kind == Kind::Failed)
        return;
    FileLayer& files = FileLayer::System();
    const std::string mapPath = RescueMap::PathOf(c.file);
    try {
        // A map beside the file comes before the checksum record: a copy still being rescued is
        // partial whatever its digest says.
        if (files.At(mapPath) != FileLayer::Entry::None) {
            c.standing = Checked::Standing::Partial;
            if (const auto map = RescueMap::ReadFile(files, mapPath)) {
                c.mapReads = true;
                // missing counts every sector not marked Finished, e.g. a map of 1000 sectors with
                // 940 finished gives 60.
                c.missing = map->Sectors() - map->Count(RescueMap::Status::Finished);
            }
            return;
        }
    } catch (const FileError&) {
        return; // a map that cannot be read is still a map: partial
    }
    const std::size_t slash = c.file.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? "." : c.file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? c.file : c.file.substr(slash + 1);
    const ChecksumFile sums = ChecksumFile::Read(files, dir);
    // With no record for the name the standing stays Unrecorded; a record whose digest differs
    // makes it Changed.
    if (const ChecksumFile::Record* record = sums.Find(name))
        c.standing = record->digest == c.outcome.digest ? Checked::Standing::Recorded
                                                        : Checked::Standing::Changed;
}

// Sectors with no MPEG pack are the disc's own only in a copy its record proves.
bool NoPackCounts(const Checked& c) {
    return c.outcome.report.noPack > 0 && c.standing != Checked::Standing::Recorded;
}

bool IsCopyName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The length test needs at least one character between "video" and ".vob", so "video.vob"
    // itself is not taken; case is ignored, so "VIDEO_TS.VOB" counts.
    return lower.size() > 9 && lower.starts_with("video") && lower.ends_with(".vob");
}

using Progress = std::function<void(std::uint64_t, std::uint64_t)>;

// The files an argument stands for, in name order; a folder with none is a
// failed entry of its own.
std::vector<Checked> Expand(const std::string& arg,
                            const std::function<Progress(const std::string&)>& progressOf) {
    FileLayer& layer = FileLayer::System();
    // Anything that Follow does not call a folder is handed to the verifier as a single file.
    if (layer.Follow(arg).kind != FileLayer::Target::Kind::Folder)
        return {{arg, CopyVerifier::VerifyFile(layer, arg, progressOf(arg))}};
    std::vector<std::string> files;
    std::string error;
    try {
        for (const std::string& name : layer.List(arg))
            if (IsCopyName(name))
                files.push_back(path_resolver::Join(arg, name));
    } catch (const FileError& e) {
        error = e.what();
    }
    std::vector<Checked> checked;
    // A listing error and a folder with no copies both become one entry carrying only an error
    // text, so the argument still appears in the output.
    if (!error.empty() || files.empty()) {
        Checked none{arg, {}};
        none.outcome.error = error.empty() ? arg + ": no video*.vob file in it" : error;
        checked.push_back(std::move(none));
        return checked;
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files)
        checked.push_back({f, CopyVerifier::VerifyFile(FileLayer::System(), f, progressOf(f))});
    return checked;
}

// "; 12 of 400 sectors are all zeros" and the like, after the verdict.
std::string Counts(const Checked& c) {
    const CheckReport& r = c.outcome.report;
    std::string text;
    if (r.scrambled)
        text += "; " + r.ScrambledText();
    // When no-pack sectors count, they are reported in place of the all-zero count, never both.
    if (NoPackCounts(c))
        text += "; " + r.NoPackText();
    else if (r.zeros)
        text += "; " + std::to_string(r.zeros) + " of " + std::to_string(r.sectors) +
                " sectors are all zeros";
    return text;
}

std::string Line(const Checked& c) {
    const CheckReport& r = c.outcome.report;
    if (c.outcome.kind == Kind::Failed)
        return c.outcome.error;
    // Partial and Changed replace the verifier's verdict entirely; only Unrecorded and Recorded
    // fall through to it.
    switch (c.standing) {
    case Checked::Standing::Partial:
        return c.file + ": partial: " +
               (c.mapReads ? std::to_string(c.missing) + " of its " + std::to_string(r.sectors) +
                                 " sectors not yet read, see its map " + RescueMap::PathOf(c.file)
                           : "a map that does not read stands beside it (" +
                                 RescueMap::PathOf(c.file) + ")");
    case Checked::Standing::Changed:
        return c.file + ": changed since it was ripped: its digest no longer matches " +
               ChecksumFile::kName;
    case Checked::Standing::Unrecorded:
    case Checked::Standing::Recorded:
        break;
    }
    if (c.outcome.kind == Kind::Disagrees)
        return c.file + ": " + r.Text() + Counts(c);
    // A copy that otherwise passes but holds no-pack sectors without a record proving it whole is
    // reported by those sectors, as StatusOf calls it a mismatch.
    if (NoPackCounts(c))
        return c.file + ": " + r.NoPackText() + (r.scrambled ? "; " + r.ScrambledText() : "");
    return c.file + ": ok (" + std::to_string(r.navPacks) + " navigation pack" +
           (r.navPacks == 1 ? ")" : "s)") + Counts(c) +
           (c.standing == Checked::Standing::Recorded
                ? "; whole, as " + std::string(ChecksumFile::kName) + " records it"
                : "");
}

// What the file comes to, for the exit status and --json.
const char* StatusOf(const Checked& c) {
    // The order sets precedence: a failed check, then a map, then a changed digest, then
    // disagreement; a partial copy that also disagrees is "partial".
    if (c.outcome.kind == Kind::Failed)
        return "error";
    if (c.standing == Checked::Standing::Partial)
        return "partial";
    if (c.standing == Checked::Standing::Changed)
        return "changed";
    if (c.outcome.kind == Kind::Disagrees || NoPackCounts(c))
        return "mismatch";
    return "ok";
}

json Json(const Checked& c) {
    const CopyVerifier::Outcome& o = c.outcome;
    const CheckReport& r = o.report;
    // Both ids at zero are taken as no cell named, and vob and cell are then written as null.
    const bool named = o.vobId != 0 || o.cellId != 0;
    json problems = json::array();
    for (const std::string& p : r.Problems())
        problems.push_back(p);
    return {{"file", c.file},
            {"vob", named ? json(o.vobId) : json(nullptr)},
            {"cell", named ? json(o.cellId) : json(nullptr)},
            {"status", StatusOf(c)},
            {"sectors", r.sectors},
            {"navigation_packs", r.navPacks},
            {"scrambled", r.scrambled},
            {"zero_sectors", r.zeros},
            {"no_pack_sectors", r.noPack},
            {"missing_sectors", c.standing == Checked::Standing::Partial && c.mapReads
                                    ? json(c.missing)
                                    : json(nullptr)},
            {"recorded_whole", c.standing == Checked::Standing::Recorded},
            {"problems", problems},
            {"error", o.kind == Kind::Failed ? json(o.error) : json(nullptr)}};
}

} // namespace

int RunVerify(const std::vector<std::string>& files, bool asJson, std::ostream& out,
              std::ostream& err, bool progress) {
    bool failed = false, disagrees = false, partial = false, changed = false;
    json doc = json::array();
    // On a terminal, a file large enough to take a while shows how far its
    // check is, in whole percents, on one line that the verdict then clears.
    constexpr std::uint64_t kShowFrom = 256 << 20;
    bool shown = false;
    const auto progressOf = [&](const std::string& file) -> Progress {
        if (!progress)
            return {};
        // Each file gets its own closure: last starts at -1 so the first percent draws, later
        // calls redraw only when the whole percent changes, and the max with 1 keeps a zero size
        // from dividing by zero.
        return [&err, &shown, file, last = -1](std::uint64_t done, std::uint64_t size) mutable {
            const int percent = static_cast<int>(done * 100 / std::max<std::uint64_t>(size, 1));
            if (size < kShowFrom || percent == last)
                return;
            last = percent;
            shown = true;
            err << "\r" << file << ": " << percent << "% checked" << std::flush;
        };
    };
    for (const std::string& arg : files) {
        for (Checked& c : Expand(arg, progressOf)) {
            // Expand has already run every check for this argument, so this clears whatever
            // progress line they left before the first verdict is written.
            if (std::exchange(shown, false))
                err << "\r\033[K" << std::flush;
            Judge(c);
            const std::string status = StatusOf(c);
            failed = failed || status == "error";
            disagrees = disagrees || status == "mismatch";
            partial = partial || status == "partial";
            changed = changed || status == "changed";
            if (asJson)
                doc.push_back(Json(c));
            else
                out << Line(c) << "\n";
        }
    }
    if (asJson)
        out << JsonText(doc) << "\n";
    // One error outweighs every other result and changed comes before mismatch; a partial copy
    // returns kZeroFilled, the status the rip gives a copy with zero-filled sectors.
    if (failed)
        return exit_code::kFailure;
    if (changed)
        return exit_code::kChanged;
    if (disagrees)
        return exit_code::kMismatch;
    return partial ? exit_code::kZeroFilled : exit_code::kOk;
}
