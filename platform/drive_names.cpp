#include "platform/drive_names.h"

namespace drive_names {

std::string Shown(const std::string& root) {
    return root;
}

} // namespace drive_names
