#include "cli/thumb_command.h"

#include "catalogue/cell_entry.h"
#include "cli/rip_command.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "thumb/cell_thumbnail.h"

#include <charconv>
#include <ostream>
#include <span>

const char* const kThumbHelp =
    "usage: velmora-rip thumb ROOT TITLESET VOB:CELL -o FILE.png [--width N]\n"
    "Writes the first picture of the cell as a PNG file, N pixels wide (160 by\n"
    "default, 16 to 720) at the display aspect the video declares. A cell\n"
    "whose first sectors hold no picture that can be decoded (encrypted,\n"
    "damaged, no video) gives exit status 1 and no file.\n";

bool ParseThumbArgs(const std::vector<std::string>& args, ThumbRequest& request) {
    std::vector<std::string> positional;
    bool widthGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool valued = args[i] == "-o" || args[i] == "--width";
        if (valued && i + 1 == args.size())
            return false;
        // An option given twice would silently lose one of its values.
        if ((args[i] == "-o" && !request.output.empty()) || (args[i] == "--width" && widthGiven))
            return false;
        widthGiven = widthGiven || args[i] == "--width";
        if (args[i] == "-o") {
            request.output = args[++i];
        } else if (args[i] == "--width") {
            const std::string& w = args[++i];
            const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), request.width);
            if (ec != std::errc{} || end != w.data() + w.size() || request.width < 16 ||
                request.width > 720)
                return false;
        } else if (args[i].starts_with("-") && args[i] != "-") {
            return false;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 3 || request.output.empty())
        return false;
    request.root = positional[0];
    request.titleSet = positional[1];
    request.pair = positional[2];
    return true;
}

int RunThumb(FileLayer& files, const std::string& sourceRoot, const std::string& titleSet,
             const CellList& catalogue, const ThumbRequest& request, std::ostream& err) {
    const CellEntry* entry = FindCellEntry(catalogue, request.vob, request.cell);
    if (!entry) {
        err << "velmora-rip: " << titleSet << " has no cell " << request.vob << ":"
            << unsigned{request.cell} << "\n";
        return exit_code::kFailure;
    }
    const auto picture = ThumbnailOfCell(files, sourceRoot, *entry, request.width);
    if (!picture) {
        if (!ThumbnailModuleError().empty())
            err << "velmora-rip: pictures cannot be decoded: " << ThumbnailModuleError() << "\n";
        else
            err << "velmora-rip: " << entry->Name()
                << ": no picture could be decoded from the cell's first sectors\n";
        return exit_code::kFailure;
    }
    const std::vector<std::uint8_t> png = EncodePng(*picture);
    if (png.empty()) {
        err << "velmora-rip: " << entry->Name() << ": the picture could not be encoded as PNG\n";
        return exit_code::kFailure;
    }
    // The copies' own rule: a temporary that takes the name only when whole.
    try {
        const auto out = files.Create(request.output);
        out->WriteAt(0, std::as_bytes(std::span(png)));
        out->Commit();
    } catch (const FileError& e) {
        err << "velmora-rip: " << e.what() << "\n";
        return exit_code::kFailure;
    }
    return exit_code::kOk;
}
