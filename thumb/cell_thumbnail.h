#pragma once
// A small picture of a cell: the first picture of its first VOBU, read
// through the engine's own VobSet from the cell's sectors, decoded with
// libavformat/libavcodec from memory and scaled with libswscale to a given
// width at the display aspect the stream declares. Qt-free; velmora-rip and
// the GUI both use it. FFmpeg itself lives in a module (libvelmora-thumb.so)
// loaded on the first picture, so neither the core library nor a program
// start pays for it.

#include "catalogue/cell_entry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class FileLayer;
class VobSet;

struct Thumbnail {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // RGB24, rows of width * 3 bytes, top first
};

inline constexpr int kThumbnailWidth = 160;

// Sectors read at most before giving up: the first picture sits in the
// cell's first VOBU, a few hundred sectors at most.
inline constexpr std::uint64_t kThumbnailSectorLimit = 4096;

// Nothing when the cell holds no decodable picture in its first sectors:
// scrambled (encrypted) packs, damaged data, no video, or a read failure.
std::optional<Thumbnail> DecodeCellThumbnail(VobSet& vobs, std::span<const SectorRun> runs,
                                             int width = kThumbnailWidth);

// Opens the title set's VOB parts below root and decodes as above; a title
// set whose parts cannot be opened gives nothing.
std::optional<Thumbnail> ThumbnailOfCell(FileLayer& files, const std::string& root,
                                         const CellEntry& entry, int width = kThumbnailWidth);

enum class PictureFormat { Png, Jpeg };

// The format a picture file's name asks for by its ending, in any case:
// .png PNG, .jpg or .jpeg JPEG; nothing for any other name.
std::optional<PictureFormat> PictureFormatOfName(std::string_view path);

// The picture as a file's bytes in format (libavcodec's png or mjpeg
// encoder); empty on failure.
std::vector<std::uint8_t> EncodePicture(const Thumbnail& picture, PictureFormat format);

// Loads the FFmpeg module now, so that the first picture does not wait for
// it; safe from any thread.
void PreloadThumbnailModule();

// Why the FFmpeg module could not be loaded; empty once it is (or before
// the first picture was asked for).
const std::string& ThumbnailModuleError();
