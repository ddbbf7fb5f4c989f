#include "platform/disc_tree.h"

#include "platform/disc_geometry.h"
#include "platform/drive_names.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/image_tree.h"
#include "platform/path_text.h"

#include <cerrno>

namespace {

// A file of a folder that may be a mounted disc's: where the layer below
// does not say where it lies on the disc, the disc's geometry is asked,
// once, on the first question.
class FolderFile final : public InputFile {
public:
    explicit FolderFile(std::unique_ptr<InputFile> file) : m_file(std::move(file)) {}

    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override {
        return m_file->ReadAt(pos, buf);
    }
    std::size_t ReadAtUncached(std::uint64_t pos, std::span<std::byte> buf) override {
        return m_file->ReadAtUncached(pos, buf);
    }
    std::uint64_t Size() override { return m_file->Size(); }
    std::uint64_t Held() override { return m_file->Held(); }
    const std::string& Path() const override { return m_file->Path(); }
    KernelSource Kernel() const override { return m_file->Kernel(); }
    void Steer(const ReadSteering& steering) override { m_file->Steer(steering); }

    std::optional<std::uint64_t> DiscOffset() override {
        if (!m_asked) {
            m_asked = true;
            m_offset = m_file->DiscOffset();
            if (!m_offset)
                m_offset = disc_geometry::DiscOffset(m_file->Path());
        }
        return m_offset;
    }

private:
    std::unique_ptr<InputFile> m_file;
    bool m_asked = false;
    std::optional<std::uint64_t> m_offset;
};

// A VIDEO_TS folder below a directory. The folder's listing is taken once, so
// opening many files costs one scan, not one per file.
class FolderTree final : public DiscTree {
public:
    FolderTree(FileLayer& files, std::string root)
        : m_files(files), m_root(path_resolver::WithTrailingSlash(std::move(root))),
          m_videoTs(path_resolver::ResolveBelow(m_root, "VIDEO_TS")) {}

    std::vector<DirEntry> ListVideoTs() override { return Listing(); }

    std::unique_ptr<InputFile> OpenInVideoTs(std::string_view name) override {
        return std::make_unique<FolderFile>(m_files.OpenRead(PathInVideoTs(name)));
    }

    std::string PathInVideoTs(std::string_view name) const override {
        for (const DirEntry& e : Listing())
            if (e.name == name)
                return path_resolver::Join(m_videoTs, e.name);
        for (const DirEntry& e : Listing())
            if (path_resolver::EqualsNoCase(e.name, name))
                return path_resolver::Join(m_videoTs, e.name);
        return path_resolver::Join(m_videoTs, name);
    }

    const std::string& Root() const override { return m_root; }

private:
    const std::vector<DirEntry>& Listing() const {
        if (!m_listed) {
            m_listing = path_resolver::ListDirectory(m_videoTs);
            m_listed = true;
        }
        return m_listing;
    }

    FileLayer& m_files;
    std::string m_root;
    std::string m_videoTs;
    mutable std::vector<DirEntry> m_listing;
    mutable bool m_listed = false;
};

} // namespace

VolumeFallback FallBackFromVolume(FileLayer& files, const std::string& root) {
    std::string fileSystem = drive_names::FileSystemRoot(root);
    if (fileSystem.empty())
        return {};
    // Some drives, policies and virtual drives give a user no volume to
    // read; the disc's files are there all the same.
    std::string problem = image_tree::Problem(files, root);
    if (problem.empty())
        return {};
    // "\\.\D: was not found." goes on in the same sentence.
    if (problem.back() == '.')
        problem.pop_back();
    std::string note = problem + "; reading the drive's file system (" +
                       path_text::Shown(fileSystem) + ") instead";
    return {std::move(fileSystem), std::move(note)};
}

std::unique_ptr<DiscTree> OpenDiscTree(FileLayer& files, const std::string& root) {
    if (VolumeFallback fallback = FallBackFromVolume(files, root); !fallback.root.empty())
        return std::make_unique<FolderTree>(files, std::move(fallback.root));
    if (image_tree::IsImageSource(root))
        return image_tree::Open(files, root);
    return std::make_unique<FolderTree>(files, root);
}
