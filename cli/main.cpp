// velmora-rip: the command-line companion. Lists optical media, title sets
// and their cells, and copies cells to files with the same engine as the
// window.

#include "catalogue/cell_table_reader.h"
#include "catalogue/title_set_finder.h"
#include "catalogue/vob_shortfall.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/facts_output.h"
#include "cli/rip_command.h"
#include "cli/thumb_command.h"
#include "cli/title_choice.h"
#include "cli/verify_command.h"
#include "platform/console.h"
#include "platform/current_folder.h"
#include "platform/disc_tree.h"
#include "platform/drive_file.h"
#include "platform/exit_signals.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/image_tree.h"
#include "platform/mount_table.h"
#include "platform/number_text.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"
#include "platform/running_mark.h"
#include "rip/rip_flow.h"
#include "rip/rip_job.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A wrong use named, then the command's usage lines and where the rest is:
// "velmora-rip: missing TITLESET", "usage: velmora-rip list ...".
int UsageError(const std::string& problem, const CommandText* command) {
    std::cerr << "velmora-rip: " << problem << "\n";
    if (command)
        std::cerr << command->UsageLines() << "Run 'velmora-rip " << command->name
                  << " --help' for more.\n";
    else
        std::cerr << "usage: velmora-rip COMMAND [ARGS]\nRun 'velmora-rip --help' for more.\n";
    return exit_code::kUsage;
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

// ROOT as the desktop program takes it: the VIDEO_TS folder itself stands
// for the folder above it.
std::string DiscRoot(const std::string& root) {
    std::string path = root;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    if (!path_resolver::EqualsNoCase(path_text::FileName(path), "VIDEO_TS") ||
        FileLayer::System().Follow(path).kind != FileLayer::Target::Kind::Folder)
        return root;
    const std::string parent = path_text::ParentPath(current_folder::Absolute(path));
    return parent.empty() ? root : parent;
}

// Why ROOT cannot hold a disc, or nothing when it may.
std::string RootProblem(const std::string& root) {
    if (root.empty())
        return "no disc root given";
    // A drive's volume that will not read is read through its file system,
    // and said so here, which every command with a ROOT passes first.
    if (const VolumeFallback fallback = FallBackFromVolume(FileLayer::System(), root);
        !fallback.root.empty()) {
        std::cerr << "velmora-rip: " << fallback.note << "\n";
        return RootProblem(fallback.root);
    }
    if (image_tree::IsImageSource(root))
        return image_tree::Problem(FileLayer::System(), root);
    // A folder that is there but may not be looked into is said so, with
    // the system's reason, never as missing.
    FileLayer& files = FileLayer::System();
    const auto missing = [](const FileLayer::Target& t) {
        return t.kind == FileLayer::Target::Kind::None &&
               (t.reason == FileError::ErrorText(ENOENT) ||
                t.reason == FileError::ErrorText(ENOTDIR));
    };
    const auto problem = [&](const std::string& path) -> std::string {
        const FileLayer::Target target = files.Follow(path);
        if (missing(target))
            return FileError::Describe(path, ENOENT);
        if (target.kind == FileLayer::Target::Kind::None)
            return path + ": " + target.reason;
        if (target.kind != FileLayer::Target::Kind::Folder)
            return path + ": not a folder";
        try {
            files.List(path);
        } catch (const FileError& e) {
            return e.what();
        }
        return {};
    };
    if (std::string p = problem(root); !p.empty())
        return p;
    const std::string videoTs = path_resolver::ResolveBelow(root, "VIDEO_TS");
    const FileLayer::Target target = files.Follow(videoTs);
    if (target.kind != FileLayer::Target::Kind::Folder &&
        (target.kind != FileLayer::Target::Kind::None || missing(target)))
        return root + ": no VIDEO_TS folder";
    return problem(videoTs);
}

// The line a status a signal ends with leaves on stderr: "velmora-rip:
// terminated (SIGTERM)". Made before a signal can come, so the handler only
// looks it up; after a progress bar it starts a line of its own.
struct LastLine {
    int status;
    std::string line;
};
std::vector<LastLine> g_lastLines;
std::atomic<bool> g_afterBar{false};

void MakeLastLines() {
    for (const exit_status::Meaning& m : exit_status::kTable)
        if (m.code > 128)
            g_lastLines.push_back(
                {m.code, "\nvelmora-rip: " + std::string(m.words) + " (" + m.more + ")\n"});
}

const char* LastLineOf(int status) {
    for (const LastLine& l : g_lastLines)
        if (l.status == status)
            return l.line.c_str() + (g_afterBar ? 0 : 1);
    return nullptr;
}

// The line a second signal leaves while the first one's stop goes on.
const char* StillStoppingLine() {
    static constexpr char kLine[] =
        "\nvelmora-rip: still stopping: what the cell in hand has read is being kept with its "
        "map; a third signal ends at once without it\n";
    return kLine + (g_afterBar ? 0 : 1);
}

// Reads the title set's catalogue into the job; prints the error and returns
// false on failure.
bool OpenTitleSet(CRipJob& job, const std::string& given, const std::string& name) {
    const std::string root = DiscRoot(given);
    const std::string dir = path_resolver::WithTrailingSlash(root);
    if (const std::string problem = RootProblem(root); !problem.empty()) {
        std::cerr << "velmora-rip: " << problem << "\n";
        return false;
    }
    const auto set = title_set_finder::FindTitleSet(dir, name);
    if (!set) {
        std::cerr << "velmora-rip: no title set " << name << " in " << dir << "VIDEO_TS";
        std::string names;
        for (const TitleSetFile& file : title_set_finder::ListTitleSets(dir))
            names += (names.empty() ? "" : ", ") + file.fileName;
        std::cerr << (names.empty() ? "; it has none" : "; its title sets: " + names) << "\n";
        return false;
    }
    try {
        std::istringstream notes(ReadCellTable(job, dir, set->Name()));
        for (std::string note; std::getline(notes, note);)
            std::cerr << "velmora-rip: " << note << "\n";
    } catch (const FileError& e) {
        std::cerr << "velmora-rip: " << e.what() << "\n";
        return false;
    }
    return true;
}

bool ParsePair(std::string_view text, std::uint16_t& vob, std::uint8_t& cell) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    unsigned c = 0;
    if (!ParseNumber(text.substr(0, colon), vob) || !ParseNumber(text.substr(colon + 1), c) ||
        c > 0xFF)
        return false;
    cell = static_cast<std::uint8_t>(c);
    return true;
}

// An exit status when the parser found a problem.
std::optional<int> Refused(const std::string& problem, const char* command) {
    if (problem.empty())
        return std::nullopt;
    return UsageError(problem, &commands::Get(command));
}

int Drives(const std::vector<std::string>& args) {
    PrintRequest request;
    std::vector<std::string> operands;
    if (const auto status =
            Refused(commands::Parse(commands::kDrives, args, request, operands), commands::kDrives))
        return *status;
    const std::vector<std::string> roots = mount_table::DriveRoots();
    if (request.json) {
        // What each drive says of itself and its disc; a mounted disc's
        // drive is its mount's device.
        std::vector<std::optional<DriveFacts>> facts;
        facts.reserve(roots.size());
        for (const std::string& root : roots)
            facts.push_back(DescribeDrive(mount_table::DeviceOf(root)));
        PrintDrivesJson(roots, std::cout, facts);
        return exit_code::kOk;
    }
    // A script reading the roots gets none; a person is told why.
    if (roots.empty())
        std::cerr << "velmora-rip: no optical disc found: no drive holds one and none is "
                     "mounted\n";
    for (const auto& root : roots)
        std::cout << root << "\n";
    return exit_code::kOk;
}

int TitleSets(const std::vector<std::string>& args) {
    PrintRequest request;
    std::vector<std::string> operands;
    if (const auto status = Refused(commands::Parse(commands::kTitleSets, args, request, operands),
                                    commands::kTitleSets))
        return *status;
    const std::string given = DiscRoot(operands[0]);
    const std::string root = path_resolver::WithTrailingSlash(given);
    if (const std::string problem = RootProblem(given); !problem.empty()) {
        std::cerr << "velmora-rip: " << problem << "\n";
        return exit_code::kFailure;
    }
    for (const std::string& note : vob_shortfall::ListingNotes(FileLayer::System(), root))
        std::cerr << "velmora-rip: " << note << "\n";
    const std::vector<TitleSetFile> sets = title_set_finder::ListTitleSets(root);
    const auto longest = LongestTitles(FileLayer::System(), root, sets);
    if (request.json)
        PrintTitleSetsJson(sets, longest, std::cout);
    else
        PrintTitleSets(sets, longest, std::cout);
    return exit_code::kOk;
}

int List(const std::vector<std::string>& args) {
    PrintRequest request;
    std::vector<std::string> operands;
    if (const auto status =
            Refused(commands::Parse(commands::kList, args, request, operands), commands::kList))
        return *status;
    CRipJob job;
    if (!OpenTitleSet(job, operands[0], operands[1]))
        return exit_code::kFailure;
    if (const std::string cut =
            vob_shortfall::Note(*job.m_files, job.m_strSourceRoot, job.m_catalogue);
        !cut.empty())
        std::cerr << "velmora-rip: " << cut << "\n";
    const TitleSetFacts facts = ReadOpenTitleSetFacts(job, std::cerr);
    if (request.json)
        PrintListJson(job, facts, std::cout);
    else
        PrintList(job, facts, std::cout);
    return exit_code::kOk;
}

int Thumb(const std::vector<std::string>& args) {
    ThumbRequest request;
    std::vector<std::string> operands;
    if (const auto status = Refused(commands::Parse(args, request, operands), commands::kThumb))
        return *status;
    if (!ParsePair(operands[2], request.vob, request.cell))
        return UsageError("not a VOB:CELL pair: " + operands[2], &commands::Get(commands::kThumb));
    CRipJob job;
    if (!OpenTitleSet(job, operands[0], operands[1]))
        return exit_code::kFailure;
    return RunThumb(*job.m_files, job.m_strSourceRoot, job.m_strTitleSet, job.m_catalogue, request,
                    std::cerr);
}

int Verify(const std::vector<std::string>& args) {
    PrintRequest request;
    std::vector<std::string> files;
    if (const auto status =
            Refused(commands::Parse(commands::kVerify, args, request, files), commands::kVerify))
        return *status;
    return RunVerify(files, request.json, std::cout, std::cerr, console::ErrorIsTerminal());
}

// Parses the rip command's arguments; an exit status when they are wrong.
std::optional<int> ParseRipArgs(const std::vector<std::string>& args, RipArgs& parsed,
                                std::string& root, std::string& titleSet,
                                std::optional<TitleChoice>& choice) {
    std::vector<std::string> operands;
    if (const auto status = Refused(commands::Parse(args, parsed, operands), commands::kRip))
        return status;
    const CommandText& rip = commands::Get(commands::kRip);
    root = operands[0];
    titleSet = operands[1];
    for (std::size_t i = 2; i < operands.size(); ++i) {
        std::uint16_t vob = 0;
        std::uint8_t cell = 0;
        if (!ParsePair(operands[i], vob, cell))
            return UsageError("not a VOB:CELL pair: " + operands[i], &rip);
        parsed.request.pairs.emplace_back(vob, cell);
    }
    if (parsed.chapters && !parsed.title)
        return UsageError("--chapter needs --title", &rip);
    if (parsed.title) {
        choice = ParseTitleChoice(*parsed.title, parsed.chapters ? &*parsed.chapters : nullptr);
        if (!choice)
            return UsageError("--title takes a number, --chapter A or A-B", &rip);
    }
    return std::nullopt;
}

int Rip(const std::vector<std::string>& args) {
    RipArgs parsed;
    std::string root, titleSet;
    std::optional<TitleChoice> choice;
    if (const auto status = ParseRipArgs(args, parsed, root, titleSet, choice))
        return *status;
    // -o names the folder the copies go into; a file there would fail only
    // at the first copy, with a path that does not say what went wrong.
    const FileLayer::Target dest = FileLayer::System().Follow(parsed.request.destDir);
    if (dest.kind != FileLayer::Target::Kind::None &&
        dest.kind != FileLayer::Target::Kind::Folder) {
        std::cerr << "velmora-rip: " << parsed.request.destDir
                  << ": not a folder; -o names the folder the copies go into\n";
        return exit_code::kFailure;
    }
    CRipJob job;
    if (!OpenTitleSet(job, root, titleSet))
        return exit_code::kFailure;
    if (choice) {
        const TitleSetFacts facts = ReadOpenTitleSetFacts(job, std::cerr);
        if (const int status =
                AddTitleCells(facts, job.m_strTitleSet, *choice, parsed.request.pairs, std::cerr))
            return status;
    }
    parsed.request.progress = console::ErrorIsTerminal();
    // The first Ctrl+C, SIGTERM or SIGHUP stops the rip as the dialog's Stop
    // does, keeping what the cell in hand has read; a second one lets that
    // stop end; a third, or SIGQUIT, ends the process now, even with a read
    // stuck in the kernel, after removing the temporary of the copy under way.
    g_afterBar = parsed.request.progress;
    exit_signals::Install(RipFlow::StopOnSignal, LastLineOf, StillStoppingLine);
    return RunRip(job, parsed.request, std::cerr);
}

int Dispatch(std::vector<std::string> args) {
    if (args.empty())
        return UsageError("no command given", nullptr);
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--version" || command == "-V") {
        std::cout << "velmora-rip " << VELMORA_VERSION << "\n";
        return exit_code::kOk;
    }
    if (command == "--help" || command == "-h") {
        std::cout << commands::ProgramHelp();
        return exit_code::kOk;
    }
    struct Run {
        const char* name;
        int (*run)(const std::vector<std::string>&);
    };
    const Run runs[] = {{commands::kDrives, Drives}, {commands::kTitleSets, TitleSets},
                        {commands::kList, List},     {commands::kRip, Rip},
                        {commands::kThumb, Thumb},   {commands::kVerify, Verify}};
    for (const Run& r : runs) {
        if (command != r.name)
            continue;
        if (WantsHelp(args)) {
            std::cout << commands::Get(r.name).Help();
            return exit_code::kOk;
        }
        return r.run(args);
    }
    return UsageError("unknown command " + command, nullptr);
}

// What was printed must have reached its place: a full disk or a closed
// file behind stdout is a failure, said once. A reader that went away (EPIPE)
// is the usual end of a pipeline and stays quiet.
int CloseStdout(int status) {
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    int error = errno;
    if (std::fclose(stdout) != 0 && !failed)
        error = errno;
    else if (!failed)
        return status;
    if (!console::ReaderWentAway(error))
        std::cerr << "velmora-rip: write error: " << FileError::ErrorText(error) << "\n";
    return status == exit_code::kOk ? exit_code::kFailure : status;
}

} // namespace

int main(int argc, char** argv) {
    console::Prepare();
    MakeLastLines();
    exit_signals::Install(nullptr, LastLineOf);
    running_mark::Hold();
    int status = exit_code::kFailure;
    // Whatever escapes a command (a damaged disc's surprise, memory running
    // out) is a message and a failure, never an abort.
    try {
        status = Dispatch(console::Arguments(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "velmora-rip: " << e.what() << "\n";
    }
    return CloseStdout(status);
}
