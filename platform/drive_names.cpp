#include "platform/drive_names.h"

namespace drive_names {

std::string Shown(const std::string& root) {
    return root;
}

std::string FileSystemRoot(const std::string& /*root*/) {
    return {};
}

const char* RootHelp() {
    return "ROOT is a mount point or any folder that holds VIDEO_TS, a disc image file\n"
           "(.iso), or an optical drive's device (/dev/sr0) holding an unmounted disc.\n";
}

const char* DrivesHelp() {
    return "Prints the root of every mounted optical medium (a drive, or an ISO image\n"
           "mounted with fuseiso), one per line, then the device of every optical\n"
           "drive holding a disc that nothing has mounted (/dev/sr0). When there is\n"
           "none, stdout stays empty and stderr says so.";
}

} // namespace drive_names
