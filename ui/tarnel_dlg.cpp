#include "ui/tarnel_dlg.h"

#include "catalogue/desktop_memory.h"
#include "catalogue/disc_source.h"
#include "rip/rip_job.h"
#include "ui/about_dlg.h"
#include "ui/app_message.h"
#include "ui/help_opener.h"
#include "ui/list_focus.h"
#include "ui/open_dlg.h"
#include "ui/report_view.h"
#include "ui/res/resource.h"
#include "ui/rip_dlg.h"
#include "ui/skin_key_button.h"
#include "ui/skin_resources.h"
#include "ui/source_drop.h"
#include "ui/url_opener.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <utility>

namespace {

using ButtonMember = SkinButton CTarnelDlg::*;
using Action = void (CTarnelDlg::*)();

// Mouse moves visit every button in this order, so that a move from one
// button straight onto another clears the first and lights the second.
constexpr ButtonMember kHoverOrder[] = {
    &CTarnelDlg::m_btnNew, &CTarnelDlg::m_btnOpen, &CTarnelDlg::m_btnRip,   &CTarnelDlg::m_btnHelp,
    &CTarnelDlg::m_btnWeb, &CTarnelDlg::m_btnPlus, &CTarnelDlg::m_btnMinus, &CTarnelDlg::m_btnQuit,
};

// A press tests Quit first, then these.
struct PressTarget {
    ButtonMember button;
    Action action;
};
constexpr PressTarget kPressOrder[] = {
    {&CTarnelDlg::m_btnNew, &CTarnelDlg::OnNew},   {&CTarnelDlg::m_btnOpen, &CTarnelDlg::OnOpen},
    {&CTarnelDlg::m_btnRip, &CTarnelDlg::OnRip},   {&CTarnelDlg::m_btnHelp, &CTarnelDlg::OnHelp},
    {&CTarnelDlg::m_btnPlus, &CTarnelDlg::OnPlus}, {&CTarnelDlg::m_btnMinus, &CTarnelDlg::OnMinus},
    {&CTarnelDlg::m_btnWeb, &CTarnelDlg::OnWeb},
};

// The picture areas for the keyboard and screen readers, in Tab order after
// the queue view: the left column, the queue's own buttons, then the right.
struct KeyTarget {
    ButtonMember button;
    const char* name;
    Action action;              // null: Quit
    const char* keys;           // its shortcut, told in its tooltip; null: none
    const char* what = nullptr; // what it does, where the name does not say it
};
constexpr KeyTarget kKeyOrder[] = {
    {&CTarnelDlg::m_btnNew, "New", &CTarnelDlg::OnNew, "Ctrl+N", "Empties the queue"},
    {&CTarnelDlg::m_btnOpen, "Open", &CTarnelDlg::OnOpen, "Ctrl+O"},
    {&CTarnelDlg::m_btnRip, "Rip", &CTarnelDlg::OnRip, "Ctrl+R"},
    {&CTarnelDlg::m_btnPlus, "Add Cells", &CTarnelDlg::OnPlus, nullptr},
    {&CTarnelDlg::m_btnMinus, "Remove Cell", &CTarnelDlg::OnMinus, nullptr},
    {&CTarnelDlg::m_btnWeb, "Home Page", &CTarnelDlg::OnWeb, nullptr},
    {&CTarnelDlg::m_btnHelp, "Help", &CTarnelDlg::OnHelp, "F1"},
    {&CTarnelDlg::m_btnQuit, "Quit", nullptr, "Ctrl+Q"},
};

const QString kAboutItem = QStringLiteral("&About tarnel..."); // string IDS_ABOUTBOX

constexpr report_view::Heading kHeadings[] = {
    {0, "ID"},
    {1, "Program"},
    {2, "Size"},
    {3, "Save as"},
};

QCursor LoadHandCursor() {
    skin_resources::Register();
    const QString path = QStringLiteral(":/res/cursor/%1").arg(IDC_HAND_CURSOR);
    // Beside the 2x skin the hand drawn at twice the pixels, so that it keeps
    // its size; the hot spot, in logical pixels, stays the fingertip.
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        QPixmap sharp(path + QStringLiteral("@2x"));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return QCursor(sharp, 6, 0);
        }
    }
    const QPixmap bitmap(path);
    if (bitmap.isNull())
        return QCursor(Qt::PointingHandCursor);
    return QCursor(bitmap, 6, 0); // the fingertip
}

} // namespace

CTarnelDlg::CTarnelDlg(CRipJob& job, QWidget* parent, DesktopMemory* memory)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), m_nColWidth{40, 100, 50, 140},
      m_nColFormat{Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft},
      m_hIcon(skin_resources::AppIcon()), m_job(job),
      m_ownMemory(memory ? nullptr : std::make_unique<DesktopMemory>(*job.m_files, std::string())),
      m_memory(memory ? memory : m_ownMemory.get()), m_hHandCursor(LoadHandCursor()) {
    m_bmpBackground = LoadSkinBitmap(IDB_BACKGROUND);
    m_btnNew.Load(IDB_NEW_NORMAL, IDB_NEW_HOVER, 15, 26, 66, 76);
    m_btnOpen.Load(IDB_OPEN_NORMAL, IDB_OPEN_HOVER, 8, 137, 58, 187);
    m_btnRip.Load(IDB_RIP_NORMAL, IDB_RIP_HOVER, 20, 241, 71, 291);
    m_btnHelp.Load(IDB_HELP_NORMAL, IDB_HELP_HOVER, 420, 12, 471, 62);
    m_btnQuit.Load(IDB_QUIT_NORMAL, IDB_QUIT_HOVER, 422, 258, 471, 308);
    m_btnWeb.Load(IDB_WEB_NORMAL, IDB_WEB_HOVER, 300, 10, 412, 30);
    m_btnPlus.Load(IDB_PLUS_NORMAL, IDB_PLUS_HOVER, 100, 273, 139, 302);
    m_btnMinus.Load(IDB_MINUS_NORMAL, IDB_MINUS_HOVER, 150, 273, 192, 301);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(IDC_MAIN_LIST));
    OnInitDialog();
}

CTarnelDlg::~CTarnelDlg() = default;

void CTarnelDlg::OnInitDialog() {
    // The skin's context menu stands in for the system menu; Alt+Space opens
    // it where the system menu would appear. Window managers keep Alt+Space
    // for their own menu, so Shift+F10 and the Menu key open it too, beside
    // the focused control.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::SHIFT | Qt::Key_F10),
          QKeySequence(Qt::Key_Menu)}) {
        auto* systemMenuKey = new QShortcut(keys, this);
        connect(systemMenuKey, &QShortcut::activated, this, [this] {
            const QWidget* focused = focusWidget();
            ShowSystemMenu(focused ? focused->mapToGlobal(QPoint(8, 8))
                                   : mapToGlobal(QPoint(0, 0)));
        });
    }

    setWindowIcon(m_hIcon);
    setWindowTitle(QStringLiteral("Velmora"));
    setFixedSize(480, 320);
    setMouseTracking(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    SetUpQueueView();
    list_focus::Watch(m_list);
    SetUpKeyboard();
    setAcceptDrops(true);
    m_list->setFocus();
}

void CTarnelDlg::SetUpKeyboard() {
    QWidget* previous = m_list;
    for (std::size_t i = 0; i < std::size(kKeyOrder); ++i) {
        const KeyTarget& target = kKeyOrder[i];
        auto* button =
            new SkinKeyButton(this->*target.button, QString::fromLatin1(target.name), this);
        button->setObjectName(
            QStringLiteral("skin%1").arg(QString::fromLatin1(target.name).remove(' ')));
        const Action action = target.action;
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            if (action == nullptr)
                Quit();
            else
                (this->*action)();
        });
        // The picture areas tell their names and keys on hover; the key
        // buttons let the mouse through, so the window shows the tooltip.
        if (target.keys) {
            button->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(target.name),
                                                             QString::fromLatin1(target.keys)));
            button->setAccessibleDescription(
                target.what ? QStringLiteral("%1 (%2)").arg(QString::fromLatin1(target.what),
                                                            QString::fromLatin1(target.keys))
                            : QString::fromLatin1(target.keys));
        } else {
            button->setToolTip(QString::fromLatin1(target.name));
        }
        setTabOrder(previous, button);
        previous = button;
        m_keyButtons[i] = button;
    }

    const struct {
        QKeySequence keys;
        Action action;
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), &CTarnelDlg::OnNew},
        {QKeySequence(Qt::CTRL | Qt::Key_O), &CTarnelDlg::OnOpen},
        {QKeySequence(Qt::CTRL | Qt::Key_R), &CTarnelDlg::OnRip},
        {QKeySequence(Qt::Key_F1), &CTarnelDlg::OnHelp},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), &CTarnelDlg::Quit},
    };
    for (const auto& [keys, action] : shortcuts) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, action);
    }
}

QStringList CTarnelDlg::ButtonNames() {
    QStringList names;
    for (const KeyTarget& target : kKeyOrder)
        names << QString::fromLatin1(target.name);
    return names;
}

void CTarnelDlg::Quit() {
    done(kQuitResult);
}

void CTarnelDlg::SetUpQueueView() {
    m_list->setGeometry(90, 61, 335, 195);
    m_list->setAccessibleName(QStringLiteral("Queue"));
    m_list->lower();
    // Right clicks on the view are the view's own; the Menu key there goes
    // on to the window and opens the skin's menu.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    report_view::SetUpColumns(m_list, kHeadings, m_nColWidth, m_nColFormat);
    // The skin is laid out in pixels: the four columns fill the 335-pixel view
    // exactly, whatever the font, so their widths are not scaled with it.
    for (int i = 0; i < 4; ++i)
        m_list->setColumnWidth(i, m_nColWidth[i]);

    // The view sits in the skin's dark panel; light-on-dark keeps it part of the picture.
    QPalette palette = m_list->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, QColor(12, 19, 35));
        palette.setColor(group, QPalette::AlternateBase, QColor(17, 27, 48));
        palette.setColor(group, QPalette::Window, QColor(22, 34, 60));
        palette.setColor(group, QPalette::Button, QColor(26, 40, 70));
        palette.setColor(group, QPalette::Text, QColor(222, 230, 244));
        palette.setColor(group, QPalette::WindowText, QColor(222, 230, 244));
        palette.setColor(group, QPalette::ButtonText, QColor(200, 212, 234));
        palette.setColor(group, QPalette::Highlight, QColor(46, 92, 170));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    m_list->setPalette(palette);
    // Windows' own style paints header sections in the system's light
    // colours whatever the palette says, under the skin's light heading text;
    // Fusion paints them from the palette, as on Linux.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        fusion->setParent(m_list->header());
        m_list->header()->setStyle(fusion);
    }
}

QString CTarnelDlg::GetColumnName(int column) {
    return report_view::HeadingOf(kHeadings, column);
}

void CTarnelDlg::FillQueueView() {
    report_view::FillQueueRows(m_list, "%d", m_job.m_queue);
}

void CTarnelDlg::DrawButtonImage(const QRect& rect, const QImage& image) {
    m_pImageToDraw = &image;
    m_imageRect = rect;
    repaint(rect);
    m_pImageToDraw = nullptr;
}

void CTarnelDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background lies under everything; a paint that was not asked for by
    // DrawButtonImage therefore shows every button at rest.
    // Source rectangles are in the image's own pixels: twice the logical
    // ones for the 2x skin.
    const auto pixels = [](const QImage& image, const QRect& logical) {
        const qreal ratio = image.devicePixelRatio();
        return QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                      logical.height() * ratio);
    };
    painter.drawImage(QPointF(m_nBackX, m_nBackY), m_bmpBackground,
                      pixels(m_bmpBackground, QRect(0, 0, m_nBackWidth, m_nBackHeight)));
    if (m_pImageToDraw != nullptr)
        painter.drawImage(QPointF(m_imageRect.topLeft()), *m_pImageToDraw,
                          pixels(*m_pImageToDraw, QRect(QPoint(0, 0), m_imageRect.size())));
}

void CTarnelDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);

    const QPoint point = event->position().toPoint();
    for (const ButtonMember member : kHoverOrder) {
        SkinButton& button = this->*member;
        const bool inside = button.Contains(point);
        if (inside && !button.m_bHover) {
            button.m_bHover = true;
            DrawButtonImage(button.m_rect, button.m_bmpHover);
        } else if (!inside && button.m_bHover) {
            button.m_bHover = false;
            DrawButtonImage(button.m_rect, button.m_bmpNormal);
        }
    }
    UpdateCursor(point);
    QDialog::mouseMoveEvent(event);
}

void CTarnelDlg::UpdateCursor(const QPoint& point) {
    bool overButton = false;
    for (const ButtonMember member : kHoverOrder)
        overButton = overButton || (this->*member).Contains(point);
    // WA_SetCursor tells whether the hand is set, so the cursor changes only
    // when the pointer crosses a button's edge.
    if (overButton && !testAttribute(Qt::WA_SetCursor))
        setCursor(m_hHandCursor);
    else if (!overButton && testAttribute(Qt::WA_SetCursor))
        unsetCursor();
}

void CTarnelDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (m_btnQuit.Contains(point)) {
        Quit();
        return;
    }
    for (const PressTarget& target : kPressOrder) {
        SkinButton& button = this->*target.button;
        if (button.Contains(point)) {
            // Drawn at rest while the pointer is still on it; the hover flag
            // stays set, so the highlight returns only after leaving and
            // coming back.
            DrawButtonImage(button.m_rect, button.m_bmpNormal);
            (this->*target.action)();
            return;
        }
    }

    // Anywhere else the picture is a caption to drag the window by.
    QDialog::mousePressEvent(event);
    event->accept();
    QWindow* window = windowHandle();
    if (window == nullptr || !window->startSystemMove()) {
        m_bDragging = true;
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
}

void CTarnelDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CTarnelDlg::keyPressEvent(QKeyEvent* event) {
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        OnOK();
        return;
    }
    // Escape goes through reject() to OnCancel.
    QDialog::keyPressEvent(event);
}

bool CTarnelDlg::PointerOnQuit() const {
    return m_btnQuit.Contains(mapFromGlobal(QCursor::pos()));
}

void CTarnelDlg::OnOK() {
    if (PointerOnQuit())
        QDialog::accept();
}

void CTarnelDlg::OnCancel() {
    if (PointerOnQuit())
        QDialog::reject();
}

// Every other way to end the run (Escape, a close request) arrives here.
void CTarnelDlg::accept() {
    OnOK();
}

void CTarnelDlg::reject() {
    OnCancel();
}

// A close request from the window system (the title bar, Alt+F4, the
// taskbar, the session ending) is the user's Quit, wherever the pointer is.
// While a dialog of the window is open the window system's request does not
// reach here; that dialog's own rule holds.
void CTarnelDlg::closeEvent(QCloseEvent* event) {
    // Closed (from the taskbar, say) while the rip dialog runs a rip: that
    // dialog says why it stays and offers Stop; once the rip has stopped,
    // the program ends as asked.
    if (m_ripDlg && m_ripDlg->RipUnderWay()) {
        event->ignore();
        if (m_ripDlg->AskToStopAndClose())
            m_bQuitAfterRip = true;
        return;
    }
    event->accept();
    Quit();
}

void CTarnelDlg::dragEnterEvent(QDragEnterEvent* event) {
    source_drop::Enter(event);
}

void CTarnelDlg::dropEvent(QDropEvent* event) {
    source_drop::Drop(event, this, [this](const QString& path) { OpenSource(path); });
}

void CTarnelDlg::OpenSource(const QString& path) {
    const DiscSource source = ResolveDiscSource(*m_job.m_files, path.toStdString());
    if (!source.Usable()) {
        app_message::Show(this, QString::fromStdString(RefusalText(path.toStdString(), source)));
        return;
    }
    m_memory->Sources().Name(source.root, source.titleSet);
    m_memory->Save();
    OnOpen();
}

bool CTarnelDlg::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (SkinKeyButton* button : m_keyButtons)
            if (button && button->geometry().contains(help->pos())) {
                QToolTip::showText(help->globalPos(), button->toolTip(), this, button->geometry());
                return true;
            }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QDialog::event(event);
}

bool CTarnelDlg::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_list || watched == m_list->viewport()) &&
        event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CTarnelDlg::contextMenuEvent(QContextMenuEvent* event) {
    ShowSystemMenu(event->globalPos());
}

void CTarnelDlg::ShowSystemMenu(const QPoint& globalPos) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("systemMenu"));
    menu.setAccessibleName(QStringLiteral("Window menu"));
    // The system menu's own commands, then About after a separator.
    connect(menu.addAction(QStringLiteral("Mi&nimize")), &QAction::triggered, this,
            &QWidget::showMinimized);
    QAction* close = menu.addAction(QStringLiteral("&Close"));
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    close->setShortcutVisibleInContextMenu(true);
    connect(close, &QAction::triggered, this, &CTarnelDlg::Quit);
    menu.addSeparator();
    QAction* about = menu.addAction(kAboutItem);
    about->setObjectName(QString::number(ID_SYSCMD_ABOUT));
    if (menu.exec(globalPos) == about)
        OnSysCommand(ID_SYSCMD_ABOUT);
}

void CTarnelDlg::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0u) == ID_SYSCMD_ABOUT) {
        CAboutDlg dlg(this);
        dlg.exec();
    }
}

void CTarnelDlg::OnNew() {
    // An empty view means there is nothing to clear, whatever the queue holds.
    if (m_list->topLevelItemCount() == 0)
        return;
    m_list->clear();
    m_job.ClearList(m_job.m_queue);
}

// The dialogs are parented to this window so that the window system keeps
// them above it and centres them on it; exec() blocks the window meanwhile.
void CTarnelDlg::OnOpen() {
    COpenDlg dlg(m_job, this, m_memory);
    dlg.exec();
    // Additions and removals land in the queue at once, so Cancel shows them too.
    FillQueueView();
}

void CTarnelDlg::OnRip() {
    if (m_job.m_queue.empty() || m_list->topLevelItemCount() == 0) {
        app_message::Show(this, QStringLiteral("You should select video program at first."));
        return;
    }
    CRipDlg dlg(m_job, this, m_memory);
    m_ripDlg = &dlg;
    dlg.exec();
    m_ripDlg = nullptr;
    // The dialog takes the copied entries off the queue.
    FillQueueView();
    if (std::exchange(m_bQuitAfterRip, false))
        Quit();
}

void CTarnelDlg::OnHelp() {
    help_opener::Open(this);
}

void CTarnelDlg::OnPlus() {
    OnOpen();
}

void CTarnelDlg::OnMinus() {
    const int row = report_view::MarkedRow(m_list);
    if (row < 0)
        return;
    // A mark that names no entry removes nothing; the rebuild still leaves the
    // view showing exactly the queue.
    m_job.RemoveQueueAt(static_cast<std::size_t>(row));
    FillQueueView();
}

void CTarnelDlg::OnWeb() {
    const QString home = QString::fromLatin1(kHomePage);
    url_opener::Open(QUrl(home), this, [this, home] {
        // The address stays to be copied into a browser by hand.
        QMessageBox box(QMessageBox::Warning, app_message::Caption(),
                        QStringLiteral("Could not open the web page: no browser took it.\n\n"
                                       "Its address, to copy:\n%1")
                            .arg(home),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("webPageAddress"));
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.exec();
    });
}
