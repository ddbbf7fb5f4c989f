#pragma once
// The main window: a borderless 480 x 320 picture (the skin) with eight
// picture areas that act as buttons, and the main queue view. Mouse moves
// swap button images as the pointer enters and leaves them, a press runs the
// button under it or drags the window. Quit, Ctrl+Q and a close request
// from the window system end the program; Enter and Escape do so only while
// the pointer rests on Quit.
//
// For the keyboard and screen readers each picture area also has a named
// push button lying over it (SkinKeyButton) in the Tab order after the
// queue view; Ctrl+N, Ctrl+O, Ctrl+R, F1 and Ctrl+Q run New, Open, Rip, Help
// and Quit. A disc image or DVD-Video folder dropped on the window, or named
// on the command line, opens the Open dialog on it.

#include "ui/skin_button.h"

#include <QCursor>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <array>
#include <memory>

class CRipDlg;
class CRipJob;
class DesktopMemory;
class SkinKeyButton;
class QTreeWidget;

class CTarnelDlg : public QDialog {
    Q_OBJECT

public:
    // The window and the dialogs it opens work on the job it is handed and
    // share memory (sources, folders); without it they remember nothing
    // past the window's life.
    explicit CTarnelDlg(CRipJob& job, QWidget* parent = nullptr, DesktopMemory* memory = nullptr);
    ~CTarnelDlg() override;

    // The result of a run ended by Quit, which bypasses OnOK and OnCancel.
    static constexpr int kQuitResult = -1;
    // What the web link opens; the link's picture shows it without the scheme.
    static constexpr const char* kHomePage = "https://velmora.example.org/";

    // Copies an image into a rectangle of the window at once, outside the
    // paint cycle; the rest of the window stays as it is.
    void DrawButtonImage(const QRect& rect, const QImage& image);

    // Rebuilds the main queue view from the job's queue.
    void FillQueueView();
    // Header of columns 0 to 3; empty for any other index.
    static QString GetColumnName(int column);

    // The close guard: each closes the window only while the pointer rests on Quit.
    void OnOK();
    void OnCancel();
    void accept() override;
    void reject() override;

    // A source the user named (an argument, a drop): the Open dialog opens
    // with it chosen, or a box says why it cannot serve.
    void OpenSource(const QString& path);

    // The names screen readers give the picture areas, in Tab order.
    static QStringList ButtonNames();

    // System menu commands: ID_SYSCMD_ABOUT opens the About box.
    void OnSysCommand(unsigned id);

    // The button actions, called by the press dispatch after the button has
    // been drawn at rest. Virtual so that a test can watch the dispatch.
    // Every action that may change the queue leaves the view showing it.
    virtual void OnNew();
    virtual void OnOpen();
    virtual void OnRip();
    virtual void OnHelp();
    virtual void OnPlus();
    virtual void OnMinus();
    virtual void OnWeb();

    // The skin, loaded once at construction. The hover flags are the window's
    // only run-time state.
    // The background image itself (a QImage value), not a bitmap handle.
    QImage m_bmpBackground;
    int m_nBackX = 0;
    int m_nBackY = 0;
    int m_nBackWidth = 480;
    int m_nBackHeight = 320;
    // Picture areas of the skin (SkinButton values), not button widgets.
    SkinButton m_btnNew;
    SkinButton m_btnOpen;
    SkinButton m_btnRip;
    SkinButton m_btnHelp;
    SkinButton m_btnQuit;
    SkinButton m_btnWeb;
    SkinButton m_btnPlus;
    SkinButton m_btnMinus;
    // Column widths in pixels.
    std::array<int, 4> m_nColWidth;
    // Column alignments as Qt flags (all left), not list-view format numbers.
    std::array<Qt::Alignment, 4> m_nColFormat;
    // The main queue view, a QTreeWidget in report style.
    QTreeWidget* m_list = nullptr;
    // The window's icon itself (a QIcon value), not a handle.
    QIcon m_hIcon;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnInitDialog();
    void SetUpQueueView();
    bool PointerOnQuit() const;
    void UpdateCursor(const QPoint& point);
    void ShowSystemMenu(const QPoint& globalPos);
    void SetUpKeyboard();
    void Quit();

    CRipJob& m_job;
    std::unique_ptr<DesktopMemory> m_ownMemory;
    DesktopMemory* m_memory;
    std::array<SkinKeyButton*, 8> m_keyButtons{};
    // The hand cursor itself (a QCursor value), not a handle.
    QCursor m_hHandCursor;
    // Set only while DrawButtonImage repaints its rectangle.
    const QImage* m_pImageToDraw = nullptr;
    QRect m_imageRect;
    // Moving the window by hand where the window system cannot do it.
    bool m_bDragging = false;
    QPoint m_dragOffset;
    // The rip dialog while it is open, and a close asked for during its rip.
    CRipDlg* m_ripDlg = nullptr;
    bool m_bQuitAfterRip = false;
};
