/*
 * Parses Linux mountinfo text to find optical media, drives and the mounts of given devices.
 * ForEachMount cuts the text into lines and ParseLine picks each line's fields, which DecodeOctal
 * unescapes before they are compared or returned. Source holds the text provider, which reads the
 * live file by default and can be replaced with SetSource. Each query without a text argument
 * reads the table once through it and passes the text on to its overload.
 */
#include "platform/mount_table.h"

#include "platform/optical_drives.h"
#include "platform/path_resolver.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace mount_table {
namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string DecodeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs a backslash and three more characters: "\040" gives 0*64 + 4*8 + 0 = 32,
        // a blank. A first digit of 0 to 3 keeps the value within 255; any other backslash is
        // copied as it is.
        if (field[i] == '\\' && field.size() - i >= 4) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool IsOpticalDevice(std::string_view source) {
    // Prefix matches, so /dev/sr0, /dev/sr1 and /dev/cdrom1 all count.
    for (std::string_view prefix : {"/dev/sr", "/dev/cdrom", "/dev/dvd"})
        if (source.starts_with(prefix))
            return true;
    return false;
}

bool IsOpticalType(std::string_view type) {
    return type == "iso9660" || type == "udf" || type == "fuse.fuseiso";
}

// One line's fields, split on blanks; empty when the line is not a mount.
// id parent major:minor root mountpoint options [optional...] - type source super
struct Mount {
    // Views into the line's text, valid only while that text lives.
    std::string_view number, root, mountPoint, type, source;
};

std::optional<Mount> ParseLine(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t sp = line.find(' ');
        // A blank at the start (sp == 0) means an empty field between two blanks, which is
        // skipped.
        if (sp != 0)
            fields.push_back(line.substr(0, sp));
        line = sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1);
    }
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    // At least six fields must come before the separator (id through options) and two must follow
    // it. Example: "21 1 11:0 / /media/disc ro - udf /dev/sr0 ro" gives number 11:0, root /, mount
    // point /media/disc, type udf, source /dev/sr0.
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3 ||
        dash - fields.begin() < 6)
        return std::nullopt;
    return Mount{fields[2], fields[3], fields[4], dash[1], dash[2]};
}

template <class F> void ForEachMount(std::string_view mountInfo, F&& f) {
    while (!mountInfo.empty()) {
        const std::size_t eol = mountInfo.find('\n');
        const std::string_view line = mountInfo.substr(0, eol);
        mountInfo = eol == std::string_view::npos ? std::string_view{} : mountInfo.substr(eol + 1);
        if (const auto mount = ParseLine(line))
            f(*mount);
    }
}

// Kept in a function-local static so that SetSource replaces it for every later query; the default
// reads the table anew on each call.
std::function<std::string()>& Source() {
    static std::function<std::string()> source = [] {
#ifdef _WIN32
        // Windows mounts nothing of this kind: its discs are drive letters
        // (optical_drives). Asked for the Linux path, wine would answer with
        // the Linux host's table.
        return std::string();
#else
        // A file that cannot be read yields empty text, so every query then finds no mounts.
        std::ifstream in("/proc/self/mountinfo");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
#endif
    };
    return source;
}

} // namespace

std::vector<std::string> OpticalRoots(std::string_view mountInfo) {
    std::vector<std::string> roots;
    ForEachMount(mountInfo, [&](const Mount& m) {
        // Either test is enough: a drive counts by its device, and a loop-mounted image counts by
        // its type.
        if (!IsOpticalDevice(DecodeOctal(m.source)) && !IsOpticalType(m.type))
            return;
        std::string root = DecodeOctal(m.mountPoint);
        // A trailing slash is added so that roots compare in one form; "/" stays as it is.
        if (root.empty() || root.back() != '/')
            root += '/';
        // A point mounted twice appears once; the list is sorted afterwards.
        if (std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(std::move(root));
    });
    std::sort(roots.begin(), roots.end());
    return roots;
}

std::optional<MountOfDevice> FindDevice(std::string_view mountInfo, std::string_view number) {
    std::optional<MountOfDevice> found;
    ForEachMount(mountInfo, [&](const Mount& m) {
        // The found check keeps the first matching line.
        if (!found && m.number == number)
            found = MountOfDevice{DecodeOctal(m.root), DecodeOctal(m.mountPoint),
                                  std::string(m.type), DecodeOctal(m.source)};
    });
    return found;
}

std::optional<MountOfDevice> FindDevice(std::string_view number) {
    return FindDevice(Source()(), number);
}

// A root that matches no mount point, such as a device path, comes back unchanged; the device ==
// root test keeps the first matching mount.
std::string DeviceOf(std::string_view mountInfo, const std::string& root) {
    std::string device = root;
    ForEachMount(mountInfo, [&](const Mount& m) {
        std::string point = DecodeOctal(m.mountPoint);
        if (point.empty() || point.back() != '/')
            point += '/';
        if (point == root && device == root)
            device = DecodeOctal(m.source);
    });
    return device;
}

std::string DeviceOf(const std::string& root) {
    return DeviceOf(Source()(), root);
}

std::vector<std::string> MountedDeviceNumbers(std::string_view mountInfo) {
    std::vector<std::string> numbers;
    // Every mount counts, whatever its type.
    ForEachMount(mountInfo, [&](const Mount& m) { numbers.emplace_back(m.number); });
    return numbers;
}

std::vector<std::string> DriveRoots() {
    // One reading of the table feeds both lists, so they describe the same moment.
    const std::string text = Source()();
    std::vector<std::string> roots = OpticalRoots(text);
    // Unmounted drives follow the sorted mount roots and are not sorted among them.
    for (std::string& device : optical_drives::Unmounted(MountedDeviceNumbers(text)))
        roots.push_back(std::move(device));
    return roots;
}

std::vector<std::string> OpticalRoots() {
    return OpticalRoots(Source()());
}

void SetSource(std::function<std::string()> source) {
    Source() = std::move(source);
}

std::string FirstOpticalRootOrDefault() {
#ifdef _WIN32
    // The first CD-ROM drive's root (D:\, also for a drive read through its
    // volume, \\.\D:). With none, nothing: Z:\ names no drive on a real
    // Windows, and an empty value makes each start look again.
    const auto roots = DriveRoots();
    if (roots.empty())
        return {};
    const std::string& first = roots.front();
    // A root read through its volume such as \\.\D: is six characters; substr(4) gives "D:" and
    // the appended backslash makes "D:\".
    if (first.size() == 6 && first.starts_with("\\\\.\\") && first[5] == ':')
        return first.substr(4) + "\\";
    return first;
#else
    const auto roots = OpticalRoots();
    // With no optical mount, the fixed /media/cdrom/ is returned.
    return roots.empty() ? std::string("/media/cdrom/") : roots.front();
#endif
}

} // namespace mount_table
