// The skin on a high-density screen (scale factor 2): the 2x drawings are
// shown pixel for pixel, and the buttons' rectangles and hit tests stay in
// the window's logical 480 x 320.

#include "rip/rip_job.h"
#include "ui/tarnel_dlg.h"

#include <QScreen>
#include <QtTest>

namespace {

// The window painted afresh at the screen's ratio, in device pixels.
QImage Painted(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class Skin2xTest : public QObject {
    Q_OBJECT

private slots:
    void sharpSkinAtLogicalPlaces();
};

void Skin2xTest::sharpSkinAtLogicalPlaces() {
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    CRipJob job;
    CTarnelDlg dlg(job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.size(), QSize(480, 320));
    QCOMPARE(dlg.m_bmpBackground.size(), QSize(960, 640));
    QCOMPARE(dlg.m_bmpBackground.deviceIndependentSize(), QSizeF(480, 320));

    // Above the queue view the window shows the 2x background as it is.
    const QImage shown = Painted(dlg);
    QCOMPARE(shown.size(), QSize(960, 640));
    const QImage background = dlg.m_bmpBackground.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.copy(0, 0, 960, 110), background.copy(0, 0, 960, 110));

    // Help's logical rectangle (420, 12)-(471, 62) is hit in logical pixels;
    // its 2x drawings cover exactly that rectangle.
    QCOMPARE(dlg.m_btnHelp.m_rect, QRect(420, 12, 51, 50));
    for (const QImage* image : {&dlg.m_btnHelp.m_bmpNormal, &dlg.m_btnHelp.m_bmpHover})
        QCOMPARE(image->deviceIndependentSize(), QSizeF(51, 50));
    QCOMPARE(shown.copy(840, 24, 102, 60),
             dlg.m_btnHelp.m_bmpNormal.convertToFormat(QImage::Format_RGB32).copy(0, 0, 102, 60));
    QTest::mouseMove(dlg.windowHandle(), QPoint(425, 60));
    QTRY_VERIFY(dlg.m_btnHelp.m_bHover);
    // The hand over it is drawn at 2x too, its fingertip at the same place.
    const QCursor hand = dlg.cursor();
    QCOMPARE(hand.shape(), Qt::BitmapCursor);
    QCOMPARE(hand.pixmap().size(), QSize(64, 64));
    QCOMPARE(hand.pixmap().devicePixelRatio(), 2.0);
    QCOMPARE(hand.hotSpot(), QPoint(6, 0));
    QTest::mouseMove(dlg.windowHandle(), QPoint(419, 30));
    QTRY_VERIFY(!dlg.m_btnHelp.m_bHover);
}

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    Skin2xTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "skin_2x_test.moc"
