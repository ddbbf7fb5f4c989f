#include "ui/skin_resources.h"

#include "ui/res/resource.h"

#include <QFile>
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

QIcon AppIcon() {
    Register();
    QIcon icon;
    for (const int size : {32, 16, 128}) {
        const QString path = QStringLiteral(":/res/icon/%1_%2").arg(IDR_MAINFRAME).arg(size);
        // Each size also drawn at 2x, for high-density screens.
        for (const QString& file : {path, path + QStringLiteral("@2x")})
            if (QFile::exists(file))
                icon.addFile(file);
    }
    return icon;
}

} // namespace skin_resources
