#include "ui/skin_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function declared at global scope.
static void RegisterResourceFile() {
    Q_INIT_RESOURCE(resources);
}

namespace skin_resources {

void Register() {
    static const bool registered = (RegisterResourceFile(), true);
    (void)registered;
}

} // namespace skin_resources
