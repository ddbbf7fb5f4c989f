/*
 * Writes the first picture that can be decoded from one cell as a PNG or JPEG file. RunThumb looks
 * the cell up in the catalogue, decodes a picture from it, encodes it in the requested format and
 * writes the bytes through the file layer's create, write and commit sequence. Each failing step
 * prints one line and returns exit_code::kFailure, so the write is reached only when every earlier
 * step succeeded.
 */
#include "cli/thumb_command.h"

#include "catalogue/cell_entry.h"
#include "cli/rip_command.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "thumb/cell_thumbnail.h"

#include <ostream>
#include <span>

int RunThumb(FileLayer& files, const std::string& sourceRoot, const std::string& titleSet,
             const CellList& catalogue, const ThumbRequest& request, std::ostream& err) {
    const CellEntry* entry = FindCellEntry(catalogue, request.vob, request.cell);
    if (!entry) {
        err << "velmora-rip: " << titleSet << " has no cell " << request.vob << ":"
            << unsigned{request.cell} << "\n";
        return exit_code::kFailure;
    }
    const auto picture = ThumbnailOfCell(files, sourceRoot, *entry, request.width);
    // When ThumbnailModuleError is not empty, its text replaces the message about this cell, since
    // the failure then lies with decoding as a whole and not with the cell.
    if (!picture) {
        if (!ThumbnailModuleError().empty())
            err << "velmora-rip: pictures cannot be decoded: " << ThumbnailModuleError() << "\n";
        else
            err << "velmora-rip: " << entry->Name()
                << ": no picture could be decoded from the cell's first sectors\n";
        return exit_code::kFailure;
    }
    const std::vector<std::uint8_t> file = EncodePicture(*picture, request.format);
    if (file.empty()) {
        err << "velmora-rip: " << entry->Name() << ": the picture could not be encoded as "
            << (request.format == PictureFormat::Jpeg ? "JPEG" : "PNG") << "\n";
        return exit_code::kFailure;
    }
    // The copies' own rule: a temporary that takes the name only when whole.
    try {
        const auto out = files.Create(request.output);
        out->WriteAt(0, std::as_bytes(std::span(file)));
        out->Commit();
    } catch (const FileError& e) {
        err << "velmora-rip: " << e.what() << "\n";
        return exit_code::kFailure;
    }
    return exit_code::kOk;
}
