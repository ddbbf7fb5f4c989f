#include "platform/udf_volume.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/udf_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// VIDEO_TS holds at most 3 + 99 * 12 files by the format.
constexpr std::size_t kMaxFiles = 4096;

bool OnePiece(const std::vector<UdfExtent>& extents) {
    for (std::size_t i = 1; i < extents.size(); ++i)
        if (extents[i].offset != extents[i - 1].offset + extents[i - 1].length)
            return false;
    return std::all_of(extents.begin(), extents.end(),
                       [](const UdfExtent& e) { return e.recorded; });
}

const UdfFolderEntry* FindFolder(const std::vector<UdfFolderEntry>& entries,
                                 std::string_view name) {
    const UdfFolderEntry* found = nullptr;
    for (const UdfFolderEntry& e : entries) {
        if (!e.folder || !path_resolver::EqualsNoCase(e.name, name))
            continue;
        if (e.name == name)
            return &e;
        if (!found)
            found = &e;
    }
    return found;
}

UdfFile Locate(UdfReader& reader, const UdfFolderEntry& entry) {
    UdfFile file;
    file.name = entry.name;
    try {
        const UdfNode node = reader.ReadNode(entry.icb);
        if (node.folder) {
            file.problem = "its file entry is a folder's";
            file.error = EUCLEAN;
            return file;
        }
        file.size = node.size;
        file.offset = node.extents.empty() ? 0 : node.extents.front().offset;
        file.contiguous = OnePiece(node.extents);
    } catch (const UdfReader::Damage& e) {
        file.problem =
            e.error() == EUCLEAN ? std::string("damaged UDF file entry: ") + e.what() : e.what();
        file.error = e.error();
    } catch (const FileError& e) {
        file.problem = "its file entry cannot be read: " + FileError::ErrorText(e.error());
        file.error = e.error();
    }
    return file;
}

} // namespace

UdfVolume::UdfVolume(InputFile& image) {
    try {
        Read(image);
    } catch (const UdfReader::Damage& e) {
        throw FileError(image.Path(), e.error(),
                        e.error() == EUCLEAN ? std::string("damaged UDF file system: ") + e.what()
                                             : e.what());
    }
}

void UdfVolume::Read(InputFile& image) {
    UdfReader reader(image);
    if (!reader.HasUdf())
        return;
    const UdfNode root = reader.ReadNode(reader.Root());
    if (!root.folder)
        throw UdfReader::Damage(EUCLEAN, "the root is not a folder");
    const std::vector<UdfFolderEntry> top = reader.ReadFolder(root);
    const UdfFolderEntry* videoTs = FindFolder(top, "VIDEO_TS");
    if (!videoTs)
        return;
    // Only two levels are ever read, so a folder naming an ancestor cannot
    // make a loop; it would only list the wrong folder.
    if (videoTs->icb == reader.Root())
        throw UdfReader::Damage(EUCLEAN, "VIDEO_TS names the root folder's entry");
    const UdfNode folder = reader.ReadNode(videoTs->icb);
    if (!folder.folder)
        throw UdfReader::Damage(EUCLEAN, "VIDEO_TS is not a folder");
    const std::vector<UdfFolderEntry> entries = reader.ReadFolder(folder);
    const auto files = std::count_if(entries.begin(), entries.end(),
                                     [](const UdfFolderEntry& e) { return !e.folder; });
    if (static_cast<std::size_t>(files) > kMaxFiles)
        throw UdfReader::Damage(EUCLEAN,
                                "VIDEO_TS holds more than " + std::to_string(kMaxFiles) + " files");
    for (const UdfFolderEntry& entry : entries)
        if (!entry.folder)
            m_files.push_back(Locate(reader, entry));
}

std::optional<UdfFile> UdfVolume::Find(std::string_view name) const {
    const UdfFile* found = nullptr;
    for (const UdfFile& f : m_files) {
        if (f.name == name)
            return f;
        if (!found && path_resolver::EqualsNoCase(f.name, name))
            found = &f;
    }
    if (found)
        return *found;
    return std::nullopt;
}
