#include "ui/skin_button.h"

#include "ui/skin_resources.h"

#include <QFile>
#include <QGuiApplication>
#include <QString>

QImage LoadSkinBitmap(int id) {
    skin_resources::Register();
    // On a high-density screen the skin drawn at twice the pixels; it keeps
    // the same logical size, so every rectangle stays as it is.
    const QString path = QStringLiteral(":/res/bmp/%1").arg(id);
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0 && QFile::exists(path + "@2x")) {
        QImage sharp(path + "@2x");
        sharp.setDevicePixelRatio(2.0);
        return sharp;
    }
    return QImage(path);
}

void SkinButton::Load(int normalId, int hoverId, int left, int top, int right, int bottom) {
    m_bmpNormal = LoadSkinBitmap(normalId);
    m_bmpHover = LoadSkinBitmap(hoverId);
    m_rect = QRect(left, top, right - left, bottom - top);
    m_bHover = false;
}
