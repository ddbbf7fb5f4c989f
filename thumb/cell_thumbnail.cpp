#include "thumb/cell_thumbnail.h"

#include "platform/disc_tree.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/module_loader.h"
#include "platform/path_resolver.h"
#include "platform/program_dir.h"
#include "platform/vob_set.h"
#include "thumb/ffmpeg_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct Module {
    const VelmoraThumbApi* api = nullptr;
    std::string error;
};

// The FFmpeg module beside the program (the Windows installer's copy) or in
// its modules folder (the Debian package's), else where the build put it.
// Loaded once, on first use, and never unloaded.
const Module& LoadModule() {
    static const Module module = [] {
        Module m;
        for (const std::string& path :
             {program_dir::PathInProgramDir(module_loader::FileName("velmora-thumb")),
              program_dir::PathInProgramDir("modules/" + module_loader::FileName("velmora-thumb")),
              std::string(VELMORA_THUMB_MODULE)}) {
            if (path.empty())
                continue;
            std::string error;
            const auto entry = reinterpret_cast<VelmoraThumbEntryFn>(
                module_loader::LoadSymbol(path, VELMORA_THUMB_ENTRY, error));
            const VelmoraThumbApi* api = entry ? entry() : nullptr;
            if (api && api->abi == VELMORA_THUMB_ABI) {
                m.api = api;
                m.error.clear();
                return m;
            }
            if (m.error.empty())
                m.error = entry ? path + ": not a Velmora picture module of this version" : error;
        }
        return m;
    }();
    return module;
}

// The cell's sectors, range after range, as a byte stream, up to
// kThumbnailSectorLimit sectors; it ends early at a read failure or at a
// scrambled pack.
class CellStream {
public:
    CellStream(VobSet& vobs, std::span<const SectorRun> runs)
        : m_vobs(vobs), m_runs(runs), m_block(VobSet::kMaxBlock * kSectorSize),
          m_next(runs.empty() ? 0 : runs.front().first) {}

    static int Read(void* opaque, std::uint8_t* buf, int size) {
        return static_cast<CellStream*>(opaque)->ReadSome(buf, size);
    }

    bool Scrambled() const { return m_scrambled; }

private:
    int ReadSome(std::uint8_t* buf, int size) {
        if (size <= 0 || (m_pos == m_filled && !Refill()))
            return 0;
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(size), m_filled - m_pos);
        std::memcpy(buf, m_block.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }

    bool Refill() {
        while (m_run < m_runs.size() && m_next >= m_runs[m_run].End()) {
            if (++m_run < m_runs.size())
                m_next = m_runs[m_run].first;
        }
        if (m_run == m_runs.size() || m_read >= kThumbnailSectorLimit || m_scrambled)
            return false;
        const std::uint64_t left = m_runs[m_run].End() - m_next;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>({left, VobSet::kMaxBlock, kThumbnailSectorLimit - m_read}));
        try {
            // A medium error leaves the block unusable: no picture then.
            if (m_vobs.Read(m_next, count, std::span(m_block).first(count * kSectorSize))
                    .unreadable)
                return false;
        } catch (const FileError&) {
            return false;
        }
        m_next += count;
        m_read += count;
        m_pos = 0;
        m_filled = count * kSectorSize;
        for (std::size_t s = 0; s < count; ++s)
            m_scrambled = m_scrambled || IsScrambled(m_block.data() + s * kSectorSize);
        // Scrambled data decodes to noise, never to the cell's picture.
        return !m_scrambled;
    }

    // A pack whose first PES packet carries the scrambling bits (the MPEG
    // program stream's PES_scrambling_control), as CSS-protected sectors do.
    static bool IsScrambled(const std::byte* sector) {
        const auto at = [&](std::size_t i) { return std::to_integer<unsigned>(sector[i]); };
        const bool pack = at(0) == 0 && at(1) == 0 && at(2) == 1 && at(3) == 0xBA;
        const bool pes = at(14) == 0 && at(15) == 0 && at(16) == 1;
        const unsigned stream = at(17);
        const bool hasFlags = stream >= 0xBD && stream != 0xBE && stream != 0xBF;
        return pack && pes && hasFlags && (at(20) & 0x30) != 0;
    }

    VobSet& m_vobs;
    std::span<const SectorRun> m_runs;
    std::vector<std::byte> m_block;
    std::uint64_t m_next = 0;
    std::size_t m_run = 0;
    std::uint64_t m_read = 0;
    std::size_t m_pos = 0;
    std::size_t m_filled = 0;
    bool m_scrambled = false;
};

} // namespace

void PreloadThumbnailModule() {
    LoadModule();
}

const std::string& ThumbnailModuleError() {
    return LoadModule().error;
}

std::optional<Thumbnail> DecodeCellThumbnail(VobSet& vobs, std::span<const SectorRun> runs,
                                             int width) {
    const VelmoraThumbApi* api = LoadModule().api;
    if (!api)
        return std::nullopt;
    CellStream stream(vobs, runs);
    std::uint8_t* rgb = nullptr;
    Thumbnail t;
    if (!api->decode_first_picture(&CellStream::Read, &stream, width, &rgb, &t.width, &t.height))
        return std::nullopt;
    const std::unique_ptr<std::uint8_t, void (*)(void*)> owned(rgb, api->release);
    if (stream.Scrambled())
        return std::nullopt;
    t.rgb.assign(rgb,
                 rgb + static_cast<std::size_t>(t.width) * 3 * static_cast<std::size_t>(t.height));
    return t;
}

std::optional<Thumbnail> ThumbnailOfCell(FileLayer& files, const std::string& root,
                                         const CellEntry& entry, int width) {
    try {
        const std::unique_ptr<DiscTree> tree = OpenDiscTree(files, root);
        VobSet vobs(*tree, entry.m_strTitleSet);
        return DecodeCellThumbnail(vobs, entry.Runs(), width);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

std::optional<PictureFormat> PictureFormatOfName(std::string_view path) {
    const auto endsWith = [&](std::string_view ending) {
        return path.size() > ending.size() &&
               path_resolver::EqualsNoCase(path.substr(path.size() - ending.size()), ending);
    };
    if (endsWith(".png"))
        return PictureFormat::Png;
    if (endsWith(".jpg") || endsWith(".jpeg"))
        return PictureFormat::Jpeg;
    return std::nullopt;
}

std::vector<std::uint8_t> EncodePicture(const Thumbnail& picture, PictureFormat format) {
    const VelmoraThumbApi* api = LoadModule().api;
    std::uint8_t* file = nullptr;
    std::size_t size = 0;
    const int code = format == PictureFormat::Jpeg ? VELMORA_PICTURE_JPEG : VELMORA_PICTURE_PNG;
    if (!api ||
        picture.rgb.size() != static_cast<std::size_t>(picture.width) * 3 *
                                  static_cast<std::size_t>(picture.height) ||
        !api->encode_picture(picture.rgb.data(), picture.width, picture.height, code, &file, &size))
        return {};
    const std::unique_ptr<std::uint8_t, void (*)(void*)> owned(file, api->release);
    return std::vector<std::uint8_t>(file, file + size);
}
