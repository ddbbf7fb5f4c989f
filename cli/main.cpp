// velmora-rip: the command-line companion. Lists optical media, title sets
// and their cells, and copies cells to files with the same engine as the
// window.

#include "catalogue/cell_table_reader.h"
#include "catalogue/title_set_finder.h"
#include "cli/exit_status.h"
#include "cli/facts_output.h"
#include "cli/rip_command.h"
#include "cli/thumb_command.h"
#include "cli/title_choice.h"
#include "cli/verify_command.h"
#include "platform/console.h"
#include "platform/exit_signals.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/image_tree.h"
#include "platform/mount_table.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"
#include "rip/rip_job.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kUsage =
    "usage: velmora-rip COMMAND [ARGS]\n"
    "\n"
    "  drives [--json]                 optical discs, one root per line\n"
    "  titlesets ROOT [--json]         the title sets of a disc, with their sizes\n"
    "  list ROOT TITLESET [--json]     the cells of a title set, with playing times\n"
    "                                  and chapters\n"
    "  rip ROOT TITLESET [-o DIR] [--title N [--chapter A[-B]]] [VOB:CELL ...]\n"
    "                                  copy cells into DIR, one file per cell\n"
    "  thumb ROOT TITLESET VOB:CELL -o FILE.png\n"
    "                                  the first picture of a cell\n"
    "  verify [--json] FILE|DIR...     check copies against their navigation packs\n"
    "\n"
    "ROOT is a mount point or any folder that holds VIDEO_TS, a disc image file\n"
    "(.iso), or an optical drive's device (/dev/sr0) holding an unmounted disc.\n"
    "TITLESET is the title set's file name in any case (VTS_01_0.IFO) or its\n"
    "number (1).\n"
    "Run 'velmora-rip COMMAND --help' for more, 'velmora-rip --version' for the\n"
    "version.\n";

const char* const kDrivesHelp =
    "usage: velmora-rip drives [--json]\n"
    "Prints the root of every mounted optical medium (a drive, or an ISO image\n"
    "mounted with fuseiso), one per line, then the device of every optical\n"
    "drive holding a disc that nothing has mounted (/dev/sr0). --json: an\n"
    "array of {\"root\"}.\n";

const char* const kTitleSetsHelp =
    "usage: velmora-rip titlesets ROOT [--json]\n"
    "Prints one line per title set of the disc at ROOT: its information file\n"
    "and size, as in \"VTS_01_0.IFO    12KB\". --json: an array of\n"
    "{\"file\", \"title_set\", \"bytes\"}.\n";

const char* const kListHelp =
    "usage: velmora-rip list ROOT TITLESET [--json]\n"
    "Prints one line per (VOB id, cell id) of the title set's cell address\n"
    "table, tab-separated: entry name, VOB id, cell id, size in MB, the\n"
    "sector ranges as START-LAST joined by commas, the playing time as\n"
    "H:MM:SS.mmm, and the chapters that play the cell as TITLE.CHAPTER pairs\n"
    "(1.3 2.1). The last two are empty when no title plays the cell or the\n"
    "title set's programme chains cannot be read (stderr then says why).\n"
    "\n"
    "--json prints one array with an object per cell: \"name\", \"title_set\",\n"
    "\"vob\", \"cell\", \"sectors\" (every sector, last ones included),\n"
    "\"size_mb\" (the size column), \"ranges\" ([[first, last], ...]), \"time\"\n"
    "(H:MM:SS.mmm), \"frames\" and \"fps\" (25 or 29.97), \"angle\" (the\n"
    "angle number in an angle block), each null when not known, and\n"
    "\"chapters\" ([{\"title\", \"chapter\"}, ...], titles numbered as a\n"
    "player shows them).\n";

const char* const kRipHelpBody =
    "usage: velmora-rip rip ROOT TITLESET [-o DIR] [-v] [--no-clobber] [--single-sectors]\n"
    "                       [--retries N] [--title N [--chapter A[-B]]] [VOB:CELL ...]\n"
    "Copies the named cells, in the order given (every cell when none is\n"
    "named), into DIR (default: the current folder), one file per cell named\n"
    "like video01_01_02.vob.\n"
    "\n"
    "A file of that name in DIR is replaced, as cp replaces it, whichever disc\n"
    "it came from: names carry no disc identity. --no-clobber leaves such a\n"
    "file as it is and skips its cell with a message (the exit status is not\n"
    "changed by it); a copy of this disc with its map is resumed either way.\n"
    "\n"
    "--title N copies, after any VOB:CELL named, every cell that the disc's\n"
    "title N plays, in playback order and each once; --chapter A or A-B\n"
    "narrows that to chapters A to B. A title or chapter that does not exist\n"
    "is a usage error that lists the ones that do.\n"
    "\n"
    "Each file is written under a hidden temporary name in DIR and takes its\n"
    "final name only once whole, or with its map beside it. Ctrl+C, SIGTERM\n"
    "or SIGHUP stops after the current read and keeps what the cell in hand\n"
    "has read, with its map (unless the file there holds more of it), so\n"
    "the next rip goes on from there; a second one ends at once. A long\n"
    "copy also leaves a checkpoint under its name every 30 seconds.\n"
    "\n"
    "A damaged area is skipped, the rest copied, and the area reread\n"
    "afterwards one error-correction block (16 sectors, on the disc's own\n"
    "numbering) at a time; a block whose own read fails is written as zeros.\n"
    "  -v, --verbose     also list the unreadable sector ranges of each file\n"
    "  --single-sectors  end with a pass that reads each sector of an\n"
    "                    unreadable block alone: some drives return part of a\n"
    "                    block, at the price of up to 16 failed reads a block\n"
    "  --retries N       end with N more passes that read each unreadable\n"
    "                    block again (GNU ddrescue's -r): a weak drive reads\n"
    "                    some blocks after failing once or twice\n"
    "\n"
    "Maps and resume: beside a file with sectors still unreadable a map is\n"
    "kept, NAME.vob.map (GNU ddrescue's mapfile format, with the disc and cell\n"
    "it belongs to). Run the same rip into the same DIR again, with the disc\n"
    "cleaned or in another drive: only the sectors the map has not finished\n"
    "are read, the rest is taken from the file, and the map goes once the\n"
    "copy is whole. GNU ddrescue's own map of the file is resumed the same\n"
    "way. A file whose map cannot be believed (edited, of another cell, or\n"
    "written while the disc's information file did not read) is checked by\n"
    "its content: its sectors that are not zeros are kept where they agree\n"
    "with the disc; a file that differs is another disc's and is replaced.\n"
    "\n"
    "Each copy is checked against the disc's own navigation packs as it\n"
    "passes: a cell must start at a VOBU, and every navigation pack must name\n"
    "the cell's VOB and cell and the sector it was read from. A copy that\n"
    "disagrees is kept and named with what its packs say. Scrambled sectors\n"
    "(an encrypted disc) are counted in a warning; nothing is decrypted.\n"
    "\n";

// The rip command's help: the text above, then the exit statuses from their table.
const char* RipHelp() {
    static const std::string text = kRipHelpBody + exit_status::HelpText();
    return text.c_str();
}
const char* const kRipHelp = RipHelp();

int Usage(const char* text) {
    std::cerr << text;
    return exit_code::kUsage;
}

// A wrong use named, then the command's usage lines alone and where the
// rest is: "velmora-rip: missing TITLESET", "usage: velmora-rip list ...".
int UsageError(const std::string& problem, const char* help, const char* command) {
    std::cerr << "velmora-rip: " << problem << "\n";
    std::istringstream lines(help);
    for (std::string line;
         std::getline(lines, line) && (line.starts_with("usage:") || line.starts_with(" "));)
        std::cerr << line << "\n";
    std::cerr << "Run 'velmora-rip " << command << (*command ? " " : "") << "--help' for more.\n";
    return exit_code::kUsage;
}

// What is wrong with a command's arguments, in words; empty when nothing
// is. flags take no value, valued options one (each at most once); names
// are the positional arguments in order, the last repeating when more is set.
std::string ArgsProblem(const std::vector<std::string>& args,
                        std::initializer_list<std::string_view> flags,
                        std::initializer_list<std::string_view> valued,
                        std::initializer_list<std::string_view> names, bool more = false) {
    std::vector<std::string_view> seen;
    std::size_t positional = 0;
    const auto in = [](std::initializer_list<std::string_view> list, std::string_view a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (in(valued, a)) {
            if (std::find(seen.begin(), seen.end(), a) != seen.end())
                return a + " given twice";
            seen.push_back(a);
            if (i + 1 == args.size())
                return a + " needs a value";
            ++i;
        } else if (in(flags, a)) {
            continue;
        } else if (a.starts_with("-") && a != "-") {
            return "unknown option " + a;
        } else if (positional++ >= names.size() && !more) {
            return "unexpected argument " + a;
        }
    }
    if (positional < names.size())
        return "missing " + std::string(names.begin()[positional]);
    return {};
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

// Why ROOT cannot hold a disc, or nothing when it may.
std::string RootProblem(const std::string& root) {
    if (root.empty())
        return "no disc root given";
    if (image_tree::IsImageSource(root))
        return image_tree::Problem(FileLayer::System(), root);
    // A folder that is there but may not be looked into is said so, with
    // the system's reason, never as missing.
    const auto problem = [](const std::string& path, bool folder) -> std::string {
        std::error_code ec;
        const auto status = std::filesystem::status(path_text::ToPath(path), ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            return path + ": " + ec.message();
        if (!std::filesystem::exists(status))
            return FileError::Describe(path, ENOENT);
        if (!std::filesystem::is_directory(status))
            return folder ? path + ": not a folder" : std::string();
        std::filesystem::directory_iterator listing(path_text::ToPath(path), ec);
        return ec ? path + ": " + ec.message() : std::string();
    };
    if (std::string p = problem(root, true); !p.empty())
        return p;
    const std::string videoTs = path_resolver::ResolveBelow(root, "VIDEO_TS");
    std::error_code ec;
    if (!std::filesystem::is_directory(path_text::ToPath(videoTs), ec) &&
        (!ec || ec == std::errc::no_such_file_or_directory))
        return root + ": no VIDEO_TS folder";
    return problem(videoTs, true);
}

// Reads the title set's catalogue into the job; prints the error and returns
// false on failure.
bool OpenTitleSet(CRipJob& job, const std::string& root, const std::string& name) {
    const std::string dir = path_resolver::WithTrailingSlash(root);
    if (const std::string problem = RootProblem(root); !problem.empty()) {
        std::cerr << "velmora-rip: " << problem << "\n";
        return false;
    }
    const auto set = title_set_finder::FindTitleSet(dir, name);
    if (!set) {
        std::cerr << "velmora-rip: no title set " << name << " in " << dir << "VIDEO_TS\n";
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

template <typename T> bool ParseNumber(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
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

int Drives(const std::vector<std::string>& given) {
    if (const std::string problem = ArgsProblem(given, {"--json"}, {}, {}); !problem.empty())
        return UsageError(problem, kDrivesHelp, "drives");
    std::vector<std::string> args = given;
    const bool json = TakeFlag(args, "--json");
    if (json) {
        PrintDrivesJson(mount_table::DriveRoots(), std::cout);
        return exit_code::kOk;
    }
    for (const auto& root : mount_table::DriveRoots())
        std::cout << root << "\n";
    return exit_code::kOk;
}

int TitleSets(const std::vector<std::string>& given) {
    if (const std::string problem = ArgsProblem(given, {"--json"}, {}, {"ROOT"}); !problem.empty())
        return UsageError(problem, kTitleSetsHelp, "titlesets");
    std::vector<std::string> args = given;
    const bool json = TakeFlag(args, "--json");
    const std::string root = path_resolver::WithTrailingSlash(args[0]);
    if (const std::string problem = RootProblem(args[0]); !problem.empty()) {
        std::cerr << "velmora-rip: " << problem << "\n";
        return exit_code::kFailure;
    }
    if (json) {
        PrintTitleSetsJson(title_set_finder::ListTitleSets(root), std::cout);
        return exit_code::kOk;
    }
    for (const TitleSetFile& set : title_set_finder::ListTitleSets(root))
        std::cout << set.Row() << "\n";
    return exit_code::kOk;
}

int List(const std::vector<std::string>& given) {
    if (const std::string problem = ArgsProblem(given, {"--json"}, {}, {"ROOT", "TITLESET"});
        !problem.empty())
        return UsageError(problem, kListHelp, "list");
    std::vector<std::string> args = given;
    const bool json = TakeFlag(args, "--json");
    CRipJob job;
    if (!OpenTitleSet(job, args[0], args[1]))
        return exit_code::kFailure;
    const TitleSetFacts facts = ReadOpenTitleSetFacts(job, std::cerr);
    if (json)
        PrintListJson(job, facts, std::cout);
    else
        PrintList(job, facts, std::cout);
    return exit_code::kOk;
}

int Thumb(const std::vector<std::string>& args) {
    ThumbRequest request;
    std::string problem =
        ArgsProblem(args, {}, {"-o", "--width"}, {"ROOT", "TITLESET", "VOB:CELL"});
    if (problem.empty() && std::find(args.begin(), args.end(), "-o") == args.end())
        problem = "missing -o FILE.png";
    if (problem.empty() && !ParseThumbArgs(args, request))
        problem = "--width takes a number of pixels from 16 to 720";
    if (problem.empty() && !ParsePair(request.pair, request.vob, request.cell))
        problem = "not a VOB:CELL pair: " + request.pair;
    if (!problem.empty())
        return UsageError(problem, kThumbHelp, "thumb");
    CRipJob job;
    if (!OpenTitleSet(job, request.root, request.titleSet))
        return exit_code::kFailure;
    return RunThumb(*job.m_files, job.m_strSourceRoot, job.m_strTitleSet, job.m_catalogue, request,
                    std::cerr);
}

int Verify(const std::vector<std::string>& args) {
    return RunVerify(args, std::cout, std::cerr, console::ErrorIsTerminal());
}

// What the rip command's arguments say, before anything is opened.
struct RipArgs {
    RipRequest request;
    std::string root, titleSet;
    std::optional<TitleChoice> choice;
};

// Sets the request's flag named a; false when a names none.
bool SetRipFlag(const std::string& a, RipRequest& request) {
    bool* flag = a == "-v" || a == "--verbose" ? &request.verbose
                 : a == "--single-sectors"     ? &request.singleSectors
                 : a == "--no-clobber"         ? &request.noClobber
                                               : nullptr;
    if (flag)
        *flag = true;
    return flag != nullptr;
}

// --retries' value: a number from 0 to 1000.
std::optional<unsigned> ParseRetries(const std::string& n) {
    if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long value = std::stoul(n);
    return value <= 1000 ? std::optional<unsigned>(static_cast<unsigned>(value)) : std::nullopt;
}

// Parses the rip command's arguments; an exit status when they are wrong.
std::optional<int> ParseRipArgs(const std::vector<std::string>& args, RipArgs& parsed) {
    if (const std::string problem = ArgsProblem(
            args, {"-v", "--verbose", "--no-clobber", "--single-sectors"},
            {"-o", "--title", "--chapter", "--retries"}, {"ROOT", "TITLESET", "VOB:CELL"}, true);
        !problem.empty() && !problem.starts_with("missing VOB:CELL"))
        return UsageError(problem, kRipHelp, "rip");
    std::vector<std::string> positional;
    std::optional<std::string> dest, title, chapters;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "--title" || args[i] == "--chapter") {
            std::optional<std::string>& slot = args[i] == "-o"        ? dest
                                               : args[i] == "--title" ? title
                                                                      : chapters;
            // An option given twice would silently lose one of its values.
            if (i + 1 == args.size() || slot)
                return Usage(kRipHelp);
            slot = args[++i];
        } else if (args[i] == "--retries") {
            const auto retries = ParseRetries(args[++i]); // ArgsProblem saw its value
            if (!retries)
                return UsageError("--retries takes a number from 0 to 1000", kRipHelp, "rip");
            parsed.request.retries = *retries;
        } else if (SetRipFlag(args[i], parsed.request)) {
            continue;
        } else if (args[i].starts_with("-") && args[i] != "-") {
            return Usage(kRipHelp);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() < 2)
        return Usage(kRipHelp);
    parsed.root = positional[0];
    parsed.titleSet = positional[1];
    if (dest)
        parsed.request.destDir = *dest;
    for (std::size_t i = 2; i < positional.size(); ++i) {
        std::uint16_t vob = 0;
        std::uint8_t cell = 0;
        if (!ParsePair(positional[i], vob, cell))
            return UsageError("not a VOB:CELL pair: " + positional[i], kRipHelp, "rip");
        parsed.request.pairs.emplace_back(vob, cell);
    }
    if (title || chapters) {
        parsed.choice =
            title ? ParseTitleChoice(*title, chapters ? &*chapters : nullptr) : std::nullopt;
        if (!parsed.choice)
            return UsageError("--title takes a number, --chapter A or A-B, and --chapter needs "
                              "--title",
                              kRipHelp, "rip");
    }
    return std::nullopt;
}

int Rip(const std::vector<std::string>& args) {
    RipArgs parsed;
    if (const auto status = ParseRipArgs(args, parsed))
        return *status;
    // -o names the folder the copies go into; a file there would fail only
    // at the first copy, with a path that does not say what went wrong.
    std::error_code ec;
    const auto dest = std::filesystem::status(path_text::ToPath(parsed.request.destDir), ec);
    if (std::filesystem::exists(dest) && !std::filesystem::is_directory(dest)) {
        std::cerr << "velmora-rip: " << parsed.request.destDir
                  << ": not a folder; -o names the folder the copies go into\n";
        return exit_code::kFailure;
    }
    CRipJob job;
    if (!OpenTitleSet(job, parsed.root, parsed.titleSet))
        return exit_code::kFailure;
    if (parsed.choice) {
        const TitleSetFacts facts = ReadOpenTitleSetFacts(job, std::cerr);
        if (const int status = AddTitleCells(facts, job.m_strTitleSet, *parsed.choice,
                                             parsed.request.pairs, std::cerr))
            return status;
    }
    parsed.request.progress = console::ErrorIsTerminal();
    // The first Ctrl+C, SIGTERM or SIGHUP stops the rip as the dialog's Stop
    // does, keeping what the cell in hand has read; a second one, or
    // SIGQUIT, ends the process now, even with a read stuck in the kernel,
    // after removing the temporary of the copy under way.
    exit_signals::Install(InterruptRip);
    return RunRip(job, parsed.request, std::cerr);
}

int Dispatch(std::vector<std::string> args) {
    if (args.empty())
        return UsageError("no command given", kUsage, "");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--version" || command == "-V") {
        std::cout << "velmora-rip " << VELMORA_VERSION << "\n";
        return exit_code::kOk;
    }
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return exit_code::kOk;
    }
    struct Command {
        const char* name;
        int (*run)(const std::vector<std::string>&);
        const char* help;
    };
    const Command commands[] = {
        {"drives", Drives, kDrivesHelp}, {"titlesets", TitleSets, kTitleSetsHelp},
        {"list", List, kListHelp},       {"rip", Rip, kRipHelp},
        {"thumb", Thumb, kThumbHelp},    {"verify", Verify, kVerifyHelp}};
    for (const Command& c : commands) {
        if (command != c.name)
            continue;
        if (WantsHelp(args)) {
            std::cout << c.help;
            return exit_code::kOk;
        }
        return c.run(args);
    }
    return UsageError("unknown command " + command, kUsage, "");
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
    exit_signals::Install();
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
