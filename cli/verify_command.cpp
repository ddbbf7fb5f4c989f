#include "cli/verify_command.h"

#include "cli/facts_output.h"
#include "cli/json_text.h"
#include "cli/rip_command.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "rip/copy_verifier.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

using json = nlohmann::ordered_json;
using Kind = CopyVerifier::Outcome::Kind;

namespace {

struct Checked {
    std::string file;
    CopyVerifier::Outcome outcome;
};

bool IsCopyName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.size() > 9 && lower.starts_with("video") && lower.ends_with(".vob");
}

using Progress = std::function<void(std::uint64_t, std::uint64_t)>;

// The files an argument stands for, in name order; a folder with none is a
// failed entry of its own.
std::vector<Checked> Expand(const std::string& arg,
                            const std::function<Progress(const std::string&)>& progressOf) {
    FileLayer& layer = FileLayer::System();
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
std::string Counts(const CheckReport& r) {
    std::string text;
    if (r.scrambled)
        text += "; " + r.ScrambledText();
    if (r.zeros)
        text += "; " + std::to_string(r.zeros) + " of " + std::to_string(r.sectors) +
                " sectors are all zeros";
    return text;
}

std::string Line(const Checked& c) {
    const CheckReport& r = c.outcome.report;
    switch (c.outcome.kind) {
    case Kind::Agrees:
        return c.file + ": ok (" + std::to_string(r.navPacks) + " navigation pack" +
               (r.navPacks == 1 ? ")" : "s)") + Counts(r);
    case Kind::Disagrees:
        return c.file + ": " + r.Text() + Counts(r);
    case Kind::Failed:
        break;
    }
    return c.outcome.error;
}

json Json(const Checked& c) {
    const CopyVerifier::Outcome& o = c.outcome;
    const CheckReport& r = o.report;
    const bool named = o.vobId != 0 || o.cellId != 0;
    json problems = json::array();
    for (const std::string& p : r.Problems())
        problems.push_back(p);
    return {{"file", c.file},
            {"vob", named ? json(o.vobId) : json(nullptr)},
            {"cell", named ? json(o.cellId) : json(nullptr)},
            {"status", o.kind == Kind::Agrees      ? "ok"
                       : o.kind == Kind::Disagrees ? "mismatch"
                                                   : "error"},
            {"sectors", r.sectors},
            {"navigation_packs", r.navPacks},
            {"scrambled", r.scrambled},
            {"zero_sectors", r.zeros},
            {"problems", problems},
            {"error", o.kind == Kind::Failed ? json(o.error) : json(nullptr)}};
}

} // namespace

int RunVerify(const std::vector<std::string>& files, bool asJson, std::ostream& out,
              std::ostream& err, bool progress) {
    bool failed = false, disagrees = false;
    json doc = json::array();
    // On a terminal, a file large enough to take a while shows how far its
    // check is, in whole percents, on one line that the verdict then clears.
    constexpr std::uint64_t kShowFrom = 256 << 20;
    bool shown = false;
    const auto progressOf = [&](const std::string& file) -> Progress {
        if (!progress)
            return {};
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
        for (const Checked& c : Expand(arg, progressOf)) {
            if (std::exchange(shown, false))
                err << "\r\033[K" << std::flush;
            failed = failed || c.outcome.kind == Kind::Failed;
            disagrees = disagrees || c.outcome.kind == Kind::Disagrees;
            if (asJson)
                doc.push_back(Json(c));
            else
                out << Line(c) << "\n";
        }
    }
    if (asJson)
        out << JsonText(doc) << "\n";
    return failed ? exit_code::kFailure : disagrees ? exit_code::kMismatch : exit_code::kOk;
}
