#include "ui/skin_button.h"

#include "ui/skin_resources.h"

#include <QString>

QImage LoadSkinBitmap(int id) {
    skin_resources::Register();
    return QImage(QStringLiteral(":/res/bmp/%1").arg(id));
}

void SkinButton::Load(int normalId, int hoverId, int left, int top, int right, int bottom) {
    m_bmpNormal = LoadSkinBitmap(normalId);
    m_bmpHover = LoadSkinBitmap(hoverId);
    m_rect = QRect(left, top, right - left, bottom - top);
    m_bHover = false;
}
