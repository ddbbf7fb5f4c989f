/*
 * Holds velmora-rip's command table and the help and parsing built on it. Each CommandText couples
 * operand names, a count of required operands, help text and an options table. Each option entry
 * pairs a description with a handler that sets a field of the command's request and returns an
 * error text, or an empty one on success. All builds the table once, Find and Get look names up in
 * it, and ProgramHelp renders it. The Parse overloads and Check hand arguments to a command's
 * entry with the request type its handlers act on.
 */
#include "cli/commands.h"

#include "cli/exit_status.h"
#include "platform/console.h"
#include "platform/drive_names.h"
#include "platform/number_text.h"

#include <stdexcept>

namespace {

// The empty text a handler returns when its value is accepted; any non-empty text is the error
// reported for the arguments.
std::string None() {
    return {};
}

// Shared by every command whose only option is --json. The option takes no value, so the text
// argument is unnamed and ignored.
template <class Request> std::string SetJson(Request& r, const std::string&) {
    r.json = true;
    return None();
}

// The options table of drives, titlesets, list and verify, whose handlers all act on a
// PrintRequest.
const Option<PrintRequest> kJsonOnly[] = {
    {{.longName = "--json", .help = "print one JSON document instead of lines"},
     SetJson<PrintRequest>},
};

// The rip command's options. Every handler writes into the RipRequest inside RipArgs, except
// --title and --chapter, which keep their text in RipArgs itself.
const Option<RipArgs> kRipOptions[] = {
    {{.shortName = "-o",
      .value = "DIR",
      .help = "the folder the copies go into (default: the current folder)"},
     [](RipArgs& r, const std::string& v) {
         r.request.destDir = v;
         return None();
     }},
    {{.shortName = "-v",
      .longName = "--verbose",
      .help = "also list the unreadable sector ranges of each file"},
     [](RipArgs& r, const std::string&) {
         r.request.verbose = true;
         return None();
     }},
    {{.longName = "--no-clobber",
      .help = "leave a file already at a cell's name as it is and skip its cell (a copy of "
              "this disc with its map is still resumed)"},
     [](RipArgs& r, const std::string&) {
         r.request.noClobber = true;
         return None();
     }},
    {{.longName = "--any-room",
      .help = "start even when the folder's file system tells less free room than the "
              "copies need (without it such a rip does not start)"},
     [](RipArgs& r, const std::string&) {
         r.request.anyRoom = true;
         return None();
     }},
    {{.longName = "--single-sectors",
      .help = "end with a pass that reads each sector of an unreadable block alone: some "
              "drives return part of a block, at the price of up to 16 failed reads a block"},
     [](RipArgs& r, const std::string&) {
         r.request.singleSectors = true;
         return None();
     }},
    {{.longName = "--retries",
      .value = "N",
      .help = "end with N more passes that read each unreadable block again (GNU ddrescue's "
              "-r): a weak drive reads some blocks after failing once or twice (default 0)"},
     [](RipArgs& r, const std::string& v) {
         // Accepted only when ParseNumber reads the value and the result is at most 1000. "5"
         // returns the empty text, while "2000" or "x" returns the message quoting the value as
         // given.
         return ParseNumber(v, r.request.retries) && r.request.retries <= 1000
                    ? None()
                    : "--retries takes a number from 0 to 1000, not " + v;
     }},
    {{.longName = "--title",
      .value = "N",
      .help = "after any VOB:CELL named, every cell title N plays, in playback order"},
     [](RipArgs& r, const std::string& v) {
         // Any text is taken here unchecked. The help says a title that does not exist becomes a
         // usage error listing those that do, which needs the disc.
         r.title = v;
         return None();
     }},
    {{.longName = "--chapter",
      .value = "A[-B]",
      .help = "with --title: only the cells of chapters A to B",
      .within = "--title"},
     [](RipArgs& r, const std::string& v) {
         // .within ties --chapter to --title, as its help says it works only with --title. Its "A"
         // or "A-B" text is also stored unchecked.
         r.chapters = v;
         return None();
     }},
};

// The thumb command's options. Its -o is the only option marked required in any of these tables.
const Option<ThumbRequest> kThumbOptions[] = {
    {{.shortName = "-o",
      .value = "FILE",
      .help = "the picture file: PNG when its name ends in .png, JPEG in .jpg or .jpeg",
      .required = true},
     [](ThumbRequest& r, const std::string& v) {
         // The format is chosen by the name's ending alone, and the request is left unchanged
         // unless the ending is accepted. "shot.png" sets PNG; "shot.gif" returns the error.
         const auto format = PictureFormatOfName(v);
         if (!format)
             return "-o names a picture file ending in .png, .jpg or .jpeg, not " + v;
         r.output = v;
         r.format = *format;
         return None();
     }},
    {{.longName = "--width",
      .value = "N",
      .help = "the picture's width in pixels, 16 to 720 (default 160)"},
     [](ThumbRequest& r, const std::string& v) {
         // Same shape as --retries: the value must parse and lie from 16 to 720, so "15" or "721"
         // is refused with its text quoted.
         return ParseNumber(v, r.width) && r.width >= 16 && r.width <= 720
                    ? None()
                    : "--width takes a number of pixels from 16 to 720, not " + v;
     }},
};

// What drives prints is each system's own (drive_names::DrivesHelp); its
// JSON is the same everywhere.
const char* const kDrivesJson =
    "--json: an array of\n"
    "{\"root\", \"model\", \"profile\", \"encrypted\", \"gives_sectors\"}: what\n"
    "the drive says of itself and its disc (DVD-ROM, DVD+R DL, ...), whether\n"
    "the disc is encrypted and whether the drive will give its sectors, each\n"
    "null where the drive does not say.\n";

// Each line this body describes starts in the same "NAME    nKB" form as TitleSetFile::Row; the
// longest title and its time follow after a tab.
const char* const kTitleSetsBody =
    "Prints one line per title set of the disc at ROOT: its information file\n"
    "and size, as in \"VTS_01_0.IFO    12KB\", then, tab-separated, the title\n"
    "that plays longest and its playing time (H:MM:SS.mmm) where the title set's\n"
    "tables tell them. --json: an array of {\"file\", \"title_set\", \"bytes\",\n"
    "\"longest_title\"}, the last {\"title\", \"time\"} or null.\n";

const char* const kListBody =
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

// The rip command's help; the system's own commands and keys in it.
const char* RipBody() {
    // Read on every call, but used only on the first, when the static body below is initialised.
    const console::HelpWords words = console::SystemHelpWords();
    // Static, so the returned c_str stays valid after the call. The two paragraphs that carry the
    // system's copy, checksums and stops words go through Wrap, because their length varies with
    // the system. The other paragraphs are broken by hand.
    static const std::string body =
        "Copies the named cells, in the order given (every cell when none is\n"
        "named), into DIR (default: the current folder), one file per cell named\n"
        "like video01_01_02.vob.\n"
        "\n" +
        Wrap(std::string("A file of that name in DIR is replaced, as ") + words.copy +
                 " replaces it, whichever disc it came from: names carry no disc identity. "
                 "--no-clobber leaves such a file as it is and skips its cell with a message "
                 "(the exit status is not changed by it); a copy of this disc with its map is "
                 "resumed either way.",
             0, 75) +
        "\n"
        "--title N copies, after any VOB:CELL named, every cell that the disc's\n"
        "title N plays, in playback order and each once; --chapter A or A-B\n"
        "narrows that to chapters A to B. A title or chapter that does not exist\n"
        "is a usage error that lists the ones that do; so is a VOB:CELL the title\n"
        "set does not have.\n"
        "\n" +
        Wrap(std::string("A file under its final name is either a whole copy, proved, or a "
                         "partial copy with its map beside it saying what is missing. Each file "
                         "is written under a hidden temporary name in DIR; a whole copy is "
                         "recorded in DIR/velmora.sha256 (") +
                 words.checksums + "). " + words.stops +
                 " stops after the current read and keeps what the cell in hand has read, "
                 "with its map (unless the file there holds more of it), so the next rip goes "
                 "on from there; a second one ends at once. A long copy also leaves a "
                 "checkpoint under its name every 30 seconds. On a terminal a bar shows how "
                 "far the rip is, and a line after it what was copied.",
             0, 75) +
        "\n"
        "A damaged area is skipped, the rest copied, and the area reread\n"
        "afterwards one error-correction block (16 sectors, on the disc's own\n"
        "numbering) at a time; a block whose own read fails is written as zeros.\n"
        "\n"
        "Maps and resume: beside a file with sectors still unreadable a map is\n"
        "kept, NAME.vob.map (GNU ddrescue's mapfile format, with the disc and cell\n"
        "it belongs to). Run the same rip into the same DIR again, with the disc\n"
        "cleaned or in another drive: only the sectors the map has not finished\n"
        "are read, the rest is taken from the file, and the map goes once the\n"
        "copy is whole. GNU ddrescue's own map of the file is resumed the same\n"
        "way. A file with no map that can be believed (none, edited, of another\n"
        "cell, or written while the disc's information file did not read) keeps\n"
        "its bytes while every sector is read again: each that reads is the\n"
        "disc's, each that does not stays in its map as not read; a file most of\n"
        "whose sectors compared differ from the disc is another disc's and is\n"
        "replaced.\n"
        "\n"
        "Each copy is checked against the disc's own navigation packs as it\n"
        "passes: a cell must start at a VOBU, and every navigation pack must name\n"
        "the cell's VOB and cell and the sector it was read from. A copy that\n"
        "disagrees is kept and named with what its packs say. Scrambled sectors\n"
        "(an encrypted disc) are counted in a warning; nothing is decrypted.\n";
    return body.c_str();
}

const char* const kThumbBody =
    "Writes the first picture of the cell as a PNG or JPEG file, as FILE's\n"
    "name ends (.png, .jpg or .jpeg; another name is refused), N pixels wide\n"
    "(160 by default, 16 to 720) at the display aspect the video declares. A\n"
    "cell whose first sectors hold no picture that can be decoded (encrypted,\n"
    "damaged, no video) gives exit status 1 and no file.\n";

const char* const kVerifyBody =
    "Checks copies that rip made, without the disc. A file's name\n"
    "(video01_02_03.vob) gives the VOB id and cell id it holds; every\n"
    "navigation pack in it must name them, and each pack's sector address\n"
    "must lie as far after the previous pack's as the two lie apart in the\n"
    "file. Cells stored on the disc in pieces between other cells' pieces\n"
    "(multi-angle and seamless branching: their packs mark it) may jump there.\n"
    "The file must not end inside the VOBU of its last navigation pack: a copy\n"
    "cut there is told apart, with the sectors missing at its end.\n"
    "A folder stands for every video*.vob in it.\n"
    "\n"
    "Prints one line per file: \"FILE: ok (N navigation packs)\" or what is\n"
    "wrong, then how many sectors are scrambled (an encrypted disc's copy)\n"
    "or all zeros (unreadable when copied), if any.\n"
    "--json prints one array with an object per file: \"file\", \"vob\",\n"
    "\"cell\", \"status\" (\"ok\", \"mismatch\" or \"error\"), \"sectors\",\n"
    "\"navigation_packs\", \"scrambled\", \"zero_sectors\", \"problems\" (texts)\n"
    "and \"error\" (text or null).\n";

// Appends the JSON text shared by every system after the system's own drives help. The body is
// static so the returned pointer outlives the call.
const char* DrivesBody() {
    static const std::string body = std::string(drive_names::DrivesHelp()) + " " + kDrivesJson;
    return body.c_str();
}

// rip names three operands but requires two and sets repeats. ROOT and TITLESET must be given,
// and, as its help says, VOB:CELL may be left out (every cell) or given several times. thumb needs
// all three, and verify repeats its single operand.
std::vector<CommandText> Make() {
    return {
        {.name = commands::kDrives,
         .summary = "optical discs, one root per line",
         .body = DrivesBody(),
         .options = Entries(kJsonOnly)},
        {.name = commands::kTitleSets,
         .operandNames = {"ROOT"},
         .required = 1,
         .summary = "the title sets of a disc, with their sizes",
         .body = kTitleSetsBody,
         .options = Entries(kJsonOnly)},
        {.name = commands::kList,
         .operandNames = {"ROOT", "TITLESET"},
         .required = 2,
         .summary = "the cells of a title set, with playing times and chapters",
         .body = kListBody,
         .options = Entries(kJsonOnly)},
        {.name = commands::kRip,
         .operandNames = {"ROOT", "TITLESET", "VOB:CELL"},
         .required = 2,
         .repeats = true,
         .summary = "copy cells into DIR, one file per cell",
         .body = RipBody(),
         .options = Entries(kRipOptions),
         .tail = exit_status::HelpText()},
        {.name = commands::kThumb,
         .operandNames = {"ROOT", "TITLESET", "VOB:CELL"},
         .required = 3,
         .summary = "the first picture of a cell",
         .body = kThumbBody,
         .options = Entries(kThumbOptions)},
        {.name = commands::kVerify,
         .operandNames = {"FILE|DIR"},
         .required = 1,
         .repeats = true,
         .summary = "check copies against their navigation packs",
         .body = kVerifyBody,
         .options = Entries(kJsonOnly),
         .tail = exit_status::VerifyHelpText()},
    };
}

} // namespace

const std::vector<CommandText>& commands::All() {
    // A function-local static: Make runs once, on the first call, and the vector is never changed
    // afterwards. The pointers Find returns and the references Get returns therefore stay valid
    // for the program's life.
    static const std::vector<CommandText> all = Make();
    return all;
}

const CommandText* commands::Find(std::string_view name) {
    // A linear search over six entries by exact, case-sensitive name, so "Rip" finds nothing.
    for (const CommandText& c : All())
        if (name == c.name)
            return &c;
    return nullptr;
}

const CommandText& commands::Get(std::string_view name) {
    if (const CommandText* c = Find(name))
        return *c;
    // A name missing from the table is treated as a programming error, so this throws rather than
    // returning an error text as a usage problem would.
    throw std::logic_error("no command " + std::string(name));
}

std::string commands::ProgramHelp() {
    // The column where the summary of a one-line synopsis starts, and where a summary under a
    // longer synopsis is wrapped.
    constexpr std::size_t kColumn = 34;
    std::string text = "usage: velmora-rip COMMAND [ARGS]\n\n";
    for (const CommandText& c : All()) {
        const std::string synopsis = c.SynopsisLines("  " + std::string(c.name), 6);
        // True only when the first newline is the synopsis's last character, that is, when it is
        // one line. Its newline is then dropped and the summary set beside it. A longer synopsis
        // is followed by the summary on lines of its own.
        if (synopsis.find('\n') + 1 == synopsis.size())
            text += Beside(synopsis.substr(0, synopsis.size() - 1), c.summary, kColumn);
        else
            text += synopsis + Wrap(c.summary, kColumn);
    }
    // After the commands come the system's ROOT help and two of the TITLESET forms that
    // FindTitleSet accepts.
    return text + "\n" + drive_names::RootHelp() +
           "TITLESET is the title set's file name in any case (VTS_01_0.IFO) or its\n"
           "number (1).\n"
           "Run 'velmora-rip COMMAND --help' for more, 'velmora-rip --version' for the\n"
           "version.\n";
}

std::string commands::Parse(std::string_view name, const std::vector<std::string>& args,
                            PrintRequest& request, std::vector<std::string>& operands) {
    // Get throws for a name outside the table. The entry found parses with its own option
    // handlers, which for these four commands act on a PrintRequest.
    return Get(name).Parse(args, request, operands);
}

std::string commands::Parse(const std::vector<std::string>& args, RipArgs& request,
                            std::vector<std::string>& operands) {
    // Always the rip entry, so the RipArgs reaches the kRipOptions handlers written for it; the
    // thumb overload below does the same with its own entry.
    return Get(kRip).Parse(args, request, operands);
}

std::string commands::Parse(const std::vector<std::string>& args, ThumbRequest& request,
                            std::vector<std::string>& operands) {
    return Get(kThumb).Parse(args, request, operands);
}

std::string commands::Check(std::string_view name, const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    // rip and thumb need their own request types for their handlers to run. Every other name goes
    // through the PrintRequest overload, where a name outside the table makes Get throw
    // std::logic_error instead of returning a text.
    if (name == kRip) {
        RipArgs request;
        return Parse(args, request, operands);
    }
    if (name == kThumb) {
        ThumbRequest request;
        return Parse(args, request, operands);
    }
    PrintRequest request;
    return Parse(name, args, request, operands);
}
