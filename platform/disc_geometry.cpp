#include "platform/disc_geometry.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/mount_table.h"
#include "platform/path_resolver.h"
#include "platform/udf_volume.h"
#include "platform/unique_fd.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace disc_geometry {
namespace {

std::optional<std::uint64_t> FromUdf(const std::string& device, const std::string& name,
                                     std::uint64_t size) {
    try {
        const auto image = FileLayer::System().OpenImage(device);
        const std::optional<UdfFile> file = UdfVolume(*image).Find(name);
        // The same size is the check that the device's file system is the
        // one mounted, not a disc changed since.
        if (file && file->problem.empty() && file->contiguous && file->size == size)
            return file->offset;
    } catch (const FileError&) {
        // No read access to the device, or no UDF on it: the block map may tell.
    }
    return std::nullopt;
}

std::optional<std::uint64_t> FromBlockMap(int fd) {
    // FIBMAP asks for CAP_SYS_RAWIO; without it the answer is simply unknown.
    int blockSize = 0;
    int block = 0;
    if (::ioctl(fd, FIGETBSZ, &blockSize) != 0 || blockSize <= 0 ||
        ::ioctl(fd, FIBMAP, &block) != 0 || block <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(blockSize);
}

} // namespace

std::string NameInVideoTs(std::string_view path, std::string_view mountPoint,
                          std::string_view mountRoot) {
    if (mountRoot != "/")
        return {};
    while (mountPoint.size() > 1 && mountPoint.back() == '/')
        mountPoint.remove_suffix(1);
    if (!path.starts_with(mountPoint))
        return {};
    std::string_view rest = path.substr(mountPoint.size());
    if (mountPoint == "/")
        rest = path;
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos ||
        !path_resolver::EqualsNoCase(rest.substr(0, slash), "VIDEO_TS"))
        return {};
    std::string_view name = rest.substr(slash + 1);
    while (name.starts_with('/'))
        name.remove_prefix(1);
    if (name.empty() || name.find('/') != std::string_view::npos)
        return {};
    return std::string(name);
}

std::optional<std::uint64_t> DiscOffset(const std::string& path) {
    // O_NONBLOCK: whatever now stands at the name, the open cannot hang.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = file.get();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const std::string number =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const auto mount = mount_table::FindDevice(number);
    if (!mount || (mount->type != "udf" && mount->type != "iso9660"))
        return std::nullopt;
    struct stat device {};
    if (::stat(mount->source.c_str(), &device) != 0 || !S_ISBLK(device.st_mode))
        return std::nullopt;
    std::optional<std::uint64_t> offset;
    // The mount table names folders as the kernel sees them: no symlinks, absolute.
    char real[PATH_MAX];
    const std::string name = NameInVideoTs(::realpath(path.c_str(), real) ? real : path.c_str(),
                                           mount->mountPoint, mount->root);
    if (!name.empty())
        offset = FromUdf(mount->source, name, static_cast<std::uint64_t>(st.st_size));
    if (!offset)
        offset = FromBlockMap(fd);
    if (offset && *offset % kSectorSize != 0)
        return std::nullopt;
    return offset;
}

} // namespace disc_geometry
