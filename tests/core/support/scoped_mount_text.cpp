#include "support/scoped_mount_text.h"

#include "platform/mount_table.h"

#include <fstream>
#include <sstream>
#include <utility>

ScopedMountText::~ScopedMountText() {
    mount_table::SetSource([] {
        std::ifstream in("/proc/self/mountinfo");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    });
}

void ScopedMountText::Set(std::string text) {
    mount_table::SetSource([text = std::move(text)] { return text; });
}
