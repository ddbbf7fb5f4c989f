// The skinned main window: its skin, what a point on it means (cursor, hover,
// press), what the window shows after hovers, presses and repaints (read back
// from the window's backing store), the close guard, the queue view and the
// About box.

#include "rip/rip_job.h"
#include "support/layout_checks.h"
#include "support/modal_answerer.h"
#include "support/test_entries.h"
#include "support/watched_dlg.h"
#include "ui/about_dlg.h"
#include "ui/dialog_units.h"
#include "ui/res/resource.h"
#include "ui/tarnel_dlg.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

namespace {

// The skin as the window must lay it out: rectangles with right and bottom
// outside the button.
struct SkinEntry {
    const char* name;
    SkinButton CTarnelDlg::*member;
    int left, top, right, bottom;
    int normalId, hoverId;
};
const SkinEntry kSkin[] = {
    {"New", &CTarnelDlg::m_btnNew, 15, 26, 66, 76, 137, 138},
    {"Open", &CTarnelDlg::m_btnOpen, 8, 137, 58, 187, 139, 140},
    {"Rip", &CTarnelDlg::m_btnRip, 20, 241, 71, 291, 146, 147},
    {"Help", &CTarnelDlg::m_btnHelp, 420, 12, 471, 62, 135, 136},
    {"Quit", &CTarnelDlg::m_btnQuit, 422, 258, 471, 308, 141, 142},
    {"Web", &CTarnelDlg::m_btnWeb, 300, 10, 412, 30, 148, 149},
    {"Plus", &CTarnelDlg::m_btnPlus, 100, 273, 139, 302, 130, 131},
    {"Minus", &CTarnelDlg::m_btnMinus, 150, 273, 192, 301, 129, 150},
};

QRect RectOf(const SkinEntry& e) {
    return QRect(e.left, e.top, e.right - e.left, e.bottom - e.top);
}

const QPoint kOnQuit(446, 283);
const QPoint kOnSkin(5, 5);
const QPoint kOnQueueView(250, 150);

// Pointer input goes through the window system, as a user's would: to the
// widget under the point, with context menus made from right clicks.
void Move(QWidget& w, QPoint p) {
    QTest::mouseMove(w.windowHandle(), p);
}
void Press(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(w.windowHandle(), b, {}, p);
}
void Release(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(w.windowHandle(), b, {}, p);
}
void Click(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(w.windowHandle(), b, {}, p);
}

// Counts the right-button presses a widget receives.
class RightPresses : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            ++count;
        return false;
    }
};

bool Show(QWidget& w) {
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

// What the window system has been given to show: the backing store's pixels.
QImage Shown(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

QStringList Hovered(const CTarnelDlg& dlg) {
    QStringList names;
    for (const SkinEntry& e : kSkin)
        if ((dlg.*e.member).m_bHover)
            names << QString::fromLatin1(e.name);
    return names;
}

const QRect kQueueView(90, 61, 335, 195);

// Whether the window shows image in rect, leaving out what the queue view
// covers (Help's bottom row runs under the view's top edge).
bool ShowsImage(const QImage& shown, const QRect& rect, const QImage& image) {
    const QImage want = Rgb(image);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!kQueueView.contains(x, y) &&
                shown.pixel(x, y) != want.pixel(x - rect.left(), y - rect.top()))
                return false;
    return true;
}

// Each button shows its hover image when its flag is in `lit`, else its rest image.
void CheckShown(CTarnelDlg& dlg, const QStringList& lit) {
    const QImage shown = Shown(dlg);
    for (const SkinEntry& e : kSkin) {
        const SkinButton& b = dlg.*e.member;
        const bool on = lit.contains(QString::fromLatin1(e.name));
        if (!ShowsImage(shown, b.m_rect, on ? b.m_bmpHover : b.m_bmpNormal))
            QFAIL(qPrintable(QStringLiteral("%1 does not show its %2 image")
                                 .arg(QString::fromLatin1(e.name),
                                      on ? QStringLiteral("hover") : QStringLiteral("rest"))));
    }
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_job = std::make_unique<CRipJob>(); }
    void cleanup() { m_job.reset(); }

    void layout();
    void skinImages();
    void pointOnTheSkin_data();
    void pointOnTheSkin();
    void hoverSequences_data();
    void hoverSequences();
    void pressShowsRestUntilLeftAndBack();
    void wholeRepaintShowsRest();
    void closeGuard_data();
    void closeGuard();
    void quitEndsTheRun();
    void queueView();
    void aboutBox_data();
    void aboutBox();

private:
    std::unique_ptr<CRipJob> m_job; // a fresh job for each test
};

void MainWindowTest::layout() {
    CTarnelDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Velmora"));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dlg.size(), QSize(480, 320));
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    QCOMPARE(dlg.frameGeometry().center(), dlg.screen()->availableGeometry().center());
    const QList<QSize> iconSizes = dlg.windowIcon().availableSizes();
    QVERIFY(iconSizes.contains(QSize(32, 32)));
    QVERIFY(iconSizes.contains(QSize(16, 16)));
    QVERIFY(Hovered(dlg).isEmpty());

    auto* view = dlg.findChild<QTreeWidget*>(QString::number(IDC_MAIN_LIST));
    QVERIFY(view);
    QCOMPARE(view->geometry(), kQueueView);
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!view->rootIsDecorated());
    QCOMPARE(view->topLevelItemCount(), 0);
    QCOMPARE(view->columnCount(), 4);
    const int widths[] = {40, 100, 50, 140};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(view->headerItem()->text(i), CTarnelDlg::GetColumnName(i));
        QCOMPARE(view->columnWidth(i), widths[i]);
        QVERIFY(view->headerItem()->textAlignment(i) & Qt::AlignLeft);
    }
    QCOMPARE(QStringList({CTarnelDlg::GetColumnName(0), CTarnelDlg::GetColumnName(1),
                          CTarnelDlg::GetColumnName(2), CTarnelDlg::GetColumnName(3)}),
             QStringList({"ID", "Program", "Size", "Save as"}));
    QCOMPARE(CTarnelDlg::GetColumnName(4), QString());
    QCOMPARE(CTarnelDlg::GetColumnName(-1), QString());
}

// Every image has its rectangle's size, is stored as a 24-bit bitmap, and
// each rest image is exactly what the background shows there, so swapping
// images never shifts a pixel around the button.
void MainWindowTest::skinImages() {
    CTarnelDlg dlg(*m_job);
    const QImage background = Rgb(dlg.m_bmpBackground);
    QCOMPARE(background.size(), QSize(480, 320));
    for (const SkinEntry& e : kSkin) {
        const SkinButton& b = dlg.*e.member;
        const QString name = QString::fromLatin1(e.name);
        QCOMPARE(b.m_rect, RectOf(e));
        QCOMPARE(b.m_bmpNormal.size(), b.m_rect.size());
        QCOMPARE(b.m_bmpHover.size(), b.m_rect.size());
        QVERIFY2(Rgb(b.m_bmpNormal) == background.copy(b.m_rect), qPrintable(name));
        QVERIFY2(Rgb(b.m_bmpHover) != Rgb(b.m_bmpNormal), qPrintable(name));
        for (const SkinEntry& other : kSkin)
            QVERIFY(&other == &e || !RectOf(other).intersects(b.m_rect));
    }
    for (const int id :
         {154, 137, 138, 139, 140, 146, 147, 135, 136, 141, 142, 148, 149, 130, 131, 129, 150}) {
        QFile file(QStringLiteral(":/res/bmp/%1").arg(id));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray header = file.read(30);
        QCOMPARE(header.left(2), QByteArray("BM"));
        QCOMPARE(int(header[28]), 24); // bits per pixel
    }
}

// For one point: the cursor over it, the button it lights, and what a press
// there does: run one button's action, end the run (Quit), start a window
// drag, or nothing (the queue view takes it).
void MainWindowTest::pointOnTheSkin_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("button"); // empty: none
    QTest::addColumn<bool>("drags");

    for (const SkinEntry& e : kSkin) {
        const QString name = QString::fromLatin1(e.name);
        QTest::addRow("%s top left", e.name) << QPoint(e.left, e.top) << name << false;
        QTest::addRow("%s bottom right", e.name)
            << QPoint(e.right - 1, e.bottom - 1) << name << false;
        const QPoint right(e.right, e.top), below(e.left, e.bottom);
        QTest::addRow("%s right edge", e.name) << right << QString() << !kQueueView.contains(right);
        QTest::addRow("%s bottom edge", e.name)
            << below << QString() << !kQueueView.contains(below);
    }
    QTest::newRow("New right edge (66, 50)") << QPoint(66, 50) << QString() << true;
    QTest::newRow("New bottom edge (30, 76)") << QPoint(30, 76) << QString() << true;
    QTest::newRow("skin corner") << kOnSkin << QString() << true;
    QTest::newRow("queue view") << kOnQueueView << QString() << false;
}

void MainWindowTest::pointOnTheSkin() {
    QFETCH(QPoint, point);
    QFETCH(QString, button);
    QFETCH(bool, drags);

    WatchedDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    Move(dlg, point);
    if (button.isEmpty() || point == kOnQueueView) {
        QCOMPARE(dlg.cursor().shape(), Qt::ArrowCursor);
    } else {
        QCOMPARE(dlg.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(dlg.cursor().hotSpot(), QPoint(6, 0));
    }
    QCOMPARE(Hovered(dlg), button.isEmpty() ? QStringList() : QStringList(button));

    const QPoint where = dlg.pos();
    Press(dlg, point);
    if (button == QStringLiteral("Quit")) {
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), CTarnelDlg::kQuitResult);
        QVERIFY(dlg.m_calls.isEmpty());
        Release(dlg, point);
        return;
    }
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.m_calls, button.isEmpty() ? QStringList() : QStringList(button));

    // With the button held, the pointer drags the window only from the bare skin.
    const QPoint step(point.x() < 240 ? 9 : -9, point.y() < 160 ? 4 : -4);
    Move(dlg, point + step);
    QCOMPARE(dlg.pos(), drags ? where + step : where);
    Release(dlg, point + step);
}

void MainWindowTest::hoverSequences_data() {
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QStringList>("lit");

    const QPoint onNew(40, 50), onOpen(33, 160), onHelp(445, 37), onWeb(356, 20), onMinus(170, 287);
    QTest::newRow("enter New") << QList<QPoint>{onNew} << QStringList{"New"};
    QTest::newRow("moves inside keep it lit")
        << QList<QPoint>{onNew, onNew + QPoint(1, 1), QPoint(65, 75)} << QStringList{"New"};
    QTest::newRow("leave onto the skin") << QList<QPoint>{onNew, kOnSkin} << QStringList();
    QTest::newRow("New straight onto Open") << QList<QPoint>{onNew, onOpen} << QStringList{"Open"};
    QTest::newRow("web link straight onto Help")
        << QList<QPoint>{onWeb, onHelp} << QStringList{"Help"};
    QTest::newRow("Quit straight onto Minus")
        << QList<QPoint>{kOnQuit, onMinus} << QStringList{"Minus"};
    // The window sees no moves over the queue view.
    QTest::newRow("over the queue view it stays lit")
        << QList<QPoint>{onNew, kOnQueueView} << QStringList{"New"};
    QTest::newRow("back on the skin it goes out")
        << QList<QPoint>{onNew, kOnQueueView, QPoint(80, 100)} << QStringList();
}

void MainWindowTest::hoverSequences() {
    QFETCH(QList<QPoint>, moves);
    QFETCH(QStringList, lit);

    WatchedDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    for (const QPoint& p : moves)
        Move(dlg, p);
    QCOMPARE(Hovered(dlg), lit);
    CheckShown(dlg, lit);
}

// A pressed button shows its rest image while the pointer stays on it, and
// lights again only after the pointer has left it and come back.
void MainWindowTest::pressShowsRestUntilLeftAndBack() {
    WatchedDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    const QPoint onPlus(118, 287);
    Move(dlg, onPlus);
    CheckShown(dlg, {"Plus"});

    Click(dlg, onPlus);
    QCOMPARE(dlg.m_calls, QStringList{"Plus"});
    QCOMPARE(Hovered(dlg), QStringList{"Plus"});
    CheckShown(dlg, {});

    Move(dlg, onPlus + QPoint(3, 2));
    CheckShown(dlg, {});
    Move(dlg, kOnSkin);
    QCOMPARE(Hovered(dlg), QStringList());
    CheckShown(dlg, {});
    Move(dlg, onPlus);
    CheckShown(dlg, {"Plus"});
}

// A whole repaint draws the background alone: every button at rest, the
// hover flags as they were, so the highlight also returns only after leaving.
void MainWindowTest::wholeRepaintShowsRest() {
    WatchedDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    const QPoint onHelp(445, 37);
    Move(dlg, onHelp);
    CheckShown(dlg, {"Help"});

    dlg.repaint();
    QCOMPARE(Hovered(dlg), QStringList{"Help"});
    CheckShown(dlg, {});
    const QImage shown = Shown(dlg);
    QCOMPARE(shown.copy(0, 0, 480, 61), Rgb(dlg.m_bmpBackground).copy(0, 0, 480, 61));

    Move(dlg, onHelp + QPoint(-4, 3));
    CheckShown(dlg, {});
    Move(dlg, kOnSkin);
    Move(dlg, onHelp);
    CheckShown(dlg, {"Help"});
}

enum class CloseWay { Enter, Escape, CloseRequest };

void MainWindowTest::closeGuard_data() {
    QTest::addColumn<CloseWay>("way");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("result"); // -2: stays open

    const struct {
        const char* name;
        CloseWay way;
        int result;
        bool anywhere; // the pointer plays no part
    } ways[] = {{"Enter", CloseWay::Enter, QDialog::Accepted, false},
                {"Escape", CloseWay::Escape, QDialog::Rejected, false},
                // The window system's close request is the user's Quit.
                {"close request", CloseWay::CloseRequest, CTarnelDlg::kQuitResult, true}};
    const struct {
        const char* name;
        QPoint point;
        bool onQuit;
    } pointers[] = {{"on Quit", kOnQuit, true},
                    {"Quit's top left", QPoint(422, 258), true},
                    {"Quit's bottom right", QPoint(470, 307), true},
                    {"right of Quit", QPoint(471, 307), false},
                    {"below Quit", QPoint(470, 308), false},
                    {"over the queue view", kOnQueueView, false},
                    {"outside the window", QPoint(-30, 100), false}};
    for (const auto& w : ways)
        for (const auto& p : pointers)
            QTest::addRow("%s, pointer %s", w.name, p.name)
                << w.way << p.point << (p.onQuit || w.anywhere ? w.result : -2);
}

void MainWindowTest::closeGuard() {
    QFETCH(CloseWay, way);
    QFETCH(QPoint, pointer);
    QFETCH(int, result);

    WatchedDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    dlg.setResult(-2);
    QCursor::setPos(dlg.mapToGlobal(pointer));
    // Keys reach the focused queue view first, which leaves these to the window.
    switch (way) {
    case CloseWay::Enter:
        QTest::keyClick(dlg.m_list, Qt::Key_Return);
        break;
    case CloseWay::Escape:
        QTest::keyClick(dlg.m_list, Qt::Key_Escape);
        break;
    case CloseWay::CloseRequest:
        dlg.windowHandle()->close();
        break;
    }
    QCOMPARE(dlg.isVisible(), result == -2);
    QCOMPARE(dlg.result(), result);
}

// A press on Quit ends the modal run at once, wherever OnOK and OnCancel
// would stand.
void MainWindowTest::quitEndsTheRun() {
    WatchedDlg dlg(*m_job);
    ModalAnswerer answerer;
    answerer.OnDialog([](QDialog* d) { Click(*d, kOnQuit); });
    QCOMPARE(dlg.exec(), CTarnelDlg::kQuitResult);
    QVERIFY(!dlg.isVisible());
}

void MainWindowTest::queueView() {
    CRipJob& job = *m_job;
    job.m_queue.push_back(TestEntry("VTS_01_0", 1, 2, 511));
    job.m_queue.push_back(TestEntry("VTS_01_0", 100, 5, 1023));
    job.m_queue.push_back(TestEntry("VTS_01_0", 1, 12, 5120));

    CTarnelDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    QTreeWidget* view = dlg.m_list;
    const auto rows = [view] {
        QList<QStringList> out;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = view->topLevelItem(i);
            out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)};
        }
        return out;
    };

    dlg.FillQueueView();
    QCOMPARE(rows(), (QList<QStringList>{{"1", "video01_01_02", "0M", ""},
                                         {"2", "video01_100_05", "1M", ""},
                                         {"3", "video01_01_12", "10M", ""}}));
    QVERIFY(view->updatesEnabled());

    // A rebuild leaves no row current; entering the view with Tab then
    // marks its first row, so the first Down goes to the second.
    view->setCurrentItem(view->topLevelItem(2));
    job.RemoveQueueAt(0);
    dlg.FillQueueView();
    QCOMPARE(rows(), (QList<QStringList>{{"1", "video01_100_05", "1M", ""},
                                         {"2", "video01_01_12", "10M", ""}}));
    QVERIFY(!view->currentIndex().isValid());
    QVERIFY(view->selectedItems().isEmpty());
    view->clearFocus();
    view->setFocus(Qt::TabFocusReason);
    QCOMPARE(view->currentItem(), view->topLevelItem(0));
    QCOMPARE(view->selectedItems(), QList<QTreeWidgetItem*>{view->topLevelItem(0)});
    // Focus given any other way marks nothing.
    dlg.FillQueueView();
    view->clearFocus();
    view->setFocus(Qt::OtherFocusReason);
    QVERIFY(view->selectedItems().isEmpty());
}

// The skin's context menu (right click, or Alt+Space where the system menu
// would open) holds "&About tarnel...", which opens the About box.
enum class MenuWay { RightClickSkin, RightClickQueueView, AltSpace };

void MainWindowTest::aboutBox_data() {
    QTest::addColumn<MenuWay>("way");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right click on the skin") << MenuWay::RightClickSkin << true;
    QTest::newRow("Alt+Space") << MenuWay::AltSpace << true;
    // Right clicks on the view belong to the view.
    QTest::newRow("right click on the queue view") << MenuWay::RightClickQueueView << false;
}

void MainWindowTest::aboutBox() {
    QFETCH(MenuWay, way);
    QFETCH(bool, opens);
    WatchedDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    QStringList items;
    bool menuSeen = false;
    QTimer menuWatch;
    connect(&menuWatch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menuSeen)
            return;
        menuSeen = true;
        QAction* about = nullptr;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator())
                items << a->text();
            if (a->text() == QStringLiteral("&About tarnel..."))
                about = a;
        }
        if (about)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(about).center());
        else
            menu->close();
    });
    menuWatch.start(5);

    QString caption;
    QStringList texts;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        caption = d->windowTitle();
        for (const QLabel* label : d->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        auto* ok = d->findChild<QPushButton*>(QString::number(IDOK));
        QVERIFY(ok);
        CheckDialogLayout(*d);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(qobject_cast<CAboutDlg*>(d));
        ok->click();
    });

    RightPresses viewPresses;
    dlg.m_list->viewport()->installEventFilter(&viewPresses);
    switch (way) {
    case MenuWay::RightClickSkin:
        Click(dlg, kOnSkin, Qt::RightButton);
        break;
    case MenuWay::RightClickQueueView:
        Click(dlg, kOnQueueView, Qt::RightButton);
        break;
    case MenuWay::AltSpace:
        QTest::keyClick(dlg.m_list, Qt::Key_Space, Qt::AltModifier);
        break;
    }
    if (!opens) {
        // The menu runs modally inside the event that opens it, so once the
        // click and anything it posted have been handled, a menu would have
        // been seen (and closed by the watch) already.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(viewPresses.count, 1);
        QVERIFY(!menuSeen);
        QVERIFY(!QApplication::activePopupWidget());
        return;
    }
    QTRY_VERIFY(menuSeen);
    QCOMPARE(items, (QStringList{"Mi&nimize", "&Close", "&About tarnel..."}));
    QTRY_COMPARE(caption, QStringLiteral("About tarnel"));
    QVERIFY(texts.contains(QStringLiteral("tarnel Version 1.0")));
    QCOMPARE(texts.size(), 2);
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.m_calls.isEmpty());
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
