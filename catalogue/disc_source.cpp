#include "catalogue/disc_source.h"

#include "catalogue/title_set_finder.h"
#include "platform/current_folder.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/image_tree.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"

namespace {

bool IsVideoTs(const std::string& dir) {
    return path_resolver::EqualsNoCase(path_text::FileName(dir), "VIDEO_TS");
}

// A folder source must list title sets; says why it does not.
std::string FolderProblem(FileLayer& files, const std::string& root) {
    if (!title_set_finder::ListTitleSets(root).empty())
        return {};
    const std::string videoTs = path_resolver::ResolveBelow(root, "VIDEO_TS");
    if (files.Follow(videoTs).kind != FileLayer::Target::Kind::Folder)
        return "no VIDEO_TS folder in it";
    return "no title set (VTS_nn_0.IFO) in its VIDEO_TS folder";
}

// VTS_02_1.VOB, vts_02_0.bup: the title set VTS_02_0, in the file's case.
std::string TitleSetOfFile(const std::string& name) {
    const auto digit = [&](std::size_t i) { return name[i] >= '0' && name[i] <= '9'; };
    if (name.size() < 8 || !path_resolver::EqualsNoCase(name.substr(0, 4), "VTS_") || !digit(4) ||
        !digit(5) || name[6] != '_')
        return {};
    return name.substr(0, 7) + "0";
}

} // namespace

DiscSource ResolveDiscSource(FileLayer& files, const std::string& path) {
    DiscSource source;
    if (path.empty()) {
        source.problem = "no path given";
        return source;
    }
    const std::string full = current_folder::Absolute(path);
    const std::string parent = path_text::ParentPath(full);

    using Kind = FileLayer::Target::Kind;
    const FileLayer::Target target = files.Follow(full);
    if (target.kind == Kind::None) {
        source.problem = target.reason;
        source.unreadable = true;
        return source;
    }
    if (target.kind == Kind::Folder) {
        source.kind = IsVideoTs(full) ? SourceKind::VideoTsFolder : SourceKind::Folder;
        source.root = path_resolver::WithTrailingSlash(
            source.kind == SourceKind::VideoTsFolder ? parent : full);
        source.problem = FolderProblem(files, source.root);
        return source;
    }
    if (target.kind == Kind::Regular && IsVideoTs(parent)) {
        source.kind = SourceKind::FileInVideoTs;
        source.root = path_resolver::WithTrailingSlash(path_text::ParentPath(parent));
        source.problem = FolderProblem(files, source.root);
        source.titleSet = TitleSetOfFile(path_text::FileName(full));
        return source;
    }
    if (target.kind != Kind::Regular && target.kind != Kind::Device) {
        source.problem = "not a disc image, a drive or a folder";
        return source;
    }
    source.kind = target.kind == Kind::Regular ? SourceKind::Image : SourceKind::Device;
    source.root = full;
    try {
        files.OpenImage(source.root);
    } catch (const FileError& e) {
        source.problem = FileError::ErrorText(e.error());
        source.unreadable = true;
        return source;
    }
    source.problem = image_tree::Problem(files, source.root);
    if (source.problem.empty() && title_set_finder::ListTitleSets(source.root).empty())
        source.problem = "no title set (VTS_nn_0.IFO) in its VIDEO_TS folder";
    return source;
}

std::string RefusalText(const std::string& path, const DiscSource& source) {
    std::string why = source.problem;
    // The image reader's messages name the path already.
    const std::string prefix = source.root + ": ";
    if (!source.root.empty() && why.starts_with(prefix))
        why.erase(0, prefix.size());
    if (source.unreadable)
        return path + " cannot be read: " + why + ".";
    return path + " is not a DVD-Video disc, image or folder: " + why + ".";
}
