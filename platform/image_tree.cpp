#include "platform/image_tree.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/udf_volume.h"
#include "platform/window_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace image_tree {
namespace {

class ImageTree final : public DiscTree {
public:
    ImageTree(FileLayer& files, std::string root) : m_files(files), m_root(std::move(root)) {}

    std::vector<DirEntry> ListVideoTs() override {
        std::vector<DirEntry> entries;
        try {
            for (const UdfFile& f : Volume().Files())
                entries.push_back({f.name, f.size, false});
        } catch (const FileError&) {
            // An image that cannot be read holds no VIDEO_TS the user could use.
        }
        return entries;
    }

    std::unique_ptr<InputFile> OpenInVideoTs(std::string_view name) override {
        const std::optional<UdfFile> file = Volume().Find(name);
        if (!file)
            throw FileError(PathInVideoTs(name), ENOENT);
        const std::string path = PathInVideoTs(file->name);
        if (!file->problem.empty())
            throw FileError(path, file->error, file->problem);
        // DVD-Video stores every file in one piece; a file in several extents
        // would need the file system to find its later bytes.
        if (!file->contiguous)
            throw FileError(path, EINVAL, "not stored in one piece in the image");
        // In an image cut short, a VOB part keeps its place and its reads
        // stop at the image's end (the rip counts what is missing); any
        // other file is read whole, so it must be whole.
        if (file->offset + file->size > m_image->Size() && !IsVob(file->name))
            throw FileError(path, EIO, "the image is truncated: it ends before this file does");
        return std::make_unique<WindowFile>(m_image, file->offset, file->size, path);
    }

    std::string PathInVideoTs(std::string_view name) const override {
        std::string stored(name);
        if (m_volume)
            if (const auto file = m_volume->Find(name))
                stored = file->name;
        return m_root + "/VIDEO_TS/" + stored;
    }

    const std::string& Root() const override { return m_root; }

private:
    // The image is opened through the file layer's checks (a regular file
    // or a block device, opened without blocking), and its file system is
    // read through that same reader.
    const UdfVolume& Volume() {
        if (!m_volume) {
            m_image = m_files.OpenImage(m_root);
            m_volume.emplace(*m_image);
        }
        return *m_volume;
    }

    static bool IsVob(std::string_view name) {
        return name.size() >= 4 &&
               path_resolver::EqualsNoCase(name.substr(name.size() - 4), ".VOB");
    }

    FileLayer& m_files;
    std::string m_root;
    std::shared_ptr<InputFile> m_image;
    std::optional<UdfVolume> m_volume;
};

} // namespace

std::string ImagePath(const std::string& root) {
    std::string path = root;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsImageSource(const std::string& root) {
    using Kind = FileLayer::Target::Kind;
    const std::string path = ImagePath(root);
    if (path.empty())
        return false;
    const Kind kind = FileLayer::System().Follow(path).kind;
    return kind == Kind::Regular || kind == Kind::Device;
}

std::string Problem(FileLayer& files, const std::string& root) {
    const std::string path = ImagePath(root);
    try {
        const auto image = files.OpenImage(path);
        if (UdfVolume(*image).Files().empty())
            return path + ": no DVD-Video file system (no UDF VIDEO_TS folder)";
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

std::string CutShortNote(FileLayer& files, const std::string& root) {
    const std::string path = ImagePath(root);
    std::uint64_t size = 0, end = 0;
    std::string inside;
    try {
        const auto image = files.OpenImage(path);
        size = image->Size();
        const UdfVolume volume(*image);
        for (const UdfFile& f : volume.Files()) {
            end = std::max(end, f.offset + f.size);
            if (f.offset < size && size < f.offset + f.size)
                inside = f.name;
        }
    } catch (const FileError&) {
        return {};
    }
    if (end <= size)
        return {};
    const std::uint64_t sectors = (end - size + kSectorSize - 1) / kSectorSize;
    return path + ": the image is cut short: it ends " + std::to_string(sectors) +
           (sectors == 1 ? " sector" : " sectors") + " before its last file does" +
           (inside.empty() ? "" : ", inside " + inside) +
           "; what lies past its end is not on this image, and only a whole image of the disc "
           "holds it";
}

std::unique_ptr<DiscTree> Open(FileLayer& files, const std::string& root) {
    return std::make_unique<ImageTree>(files, ImagePath(root));
}

} // namespace image_tree
