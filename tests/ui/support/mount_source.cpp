#include "support/mount_source.h"

#include "platform/mount_table.h"

#include <fstream>
#include <sstream>

ScopedMountSource::ScopedMountSource(const std::vector<std::string>& discRoots) {
    std::string text = "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    int id = 36;
    for (const std::string& root : discRoots) {
        text += std::to_string(id) + " 25 11:" + std::to_string(id - 36) + " / " + root +
                " ro,relatime - iso9660 /dev/sr" + std::to_string(id - 36) + " ro\n";
        ++id;
    }
    mount_table::SetSource([text] { return text; });
}

ScopedMountSource::~ScopedMountSource() {
    mount_table::SetSource([] {
        std::ifstream in("/proc/self/mountinfo");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    });
}
