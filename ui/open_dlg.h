#pragma once
// The title selection dialog. The user picks an optical disc and one of its
// title sets; the set's cells (the job's catalogue) show in the upper view,
// the job's queue in the lower one. Add copies the marked cell into the
// queue, Del and Del All take entries out. Every queue change lands in the
// job at once, and closing the dialog, with OK or Cancel, undoes nothing.
//
// The drive list offers the optical drives in mount-point order, then the
// sources the user named in this run (argument, drop, chooser) and those
// remembered from earlier runs, and the chooser entry last. Each opening
// chooses the first drive with no title set picked and an empty catalogue,
// unless the user named a source in this run: that one is chosen, with the
// title set of the file he came with, if any. With no source at all the
// dialog says how to get one. The catalogue's menu and keys queue a title,
// a chapter or the whole title set in one step.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CRipJob;
class DesktopMemory;
class CellTooltips;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QListWidget;
class QTreeWidget;

struct CellEntry;
struct CellKey;
struct TitleSetFacts;

class COpenDlg : public QDialog {
    Q_OBJECT

public:
    // The dialog reads into and queues onto the job it is handed. memory
    // holds the sources and choices remembered; without it the dialog keeps
    // its own for its lifetime.
    explicit COpenDlg(CRipJob& job, QWidget* parent = nullptr, DesktopMemory* memory = nullptr);
    ~COpenDlg() override;

    // Heading of catalogue column 0 to 5 or queue column 10 to 13; empty for
    // any other number.
    static QString GetColumnName(int column);

    // Root of the disc whose title sets are listed (/media/cdrom0/), empty
    // when there is no optical medium.
    const std::string& DriveRoot() const { return m_strDriveRoot; }

    // A source the user named (a drop, the chooser): when it is DVD-Video it
    // joins the drive list and is chosen with its title sets listed;
    // otherwise a box names it and why, and nothing changes.
    bool AddSource(const QString& path);

    // The text of the drive list's last entry, which opens the chooser.
    static QString ChooserEntryText();
    // The text shown while there is no source at all.
    static QString NoSourceHint();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void OnInitDialog();

    void FindCdDrives();
    // Fills the drive list with entries and the chooser entry, choosing
    // entry select (-1: none).
    void SetDriveEntries(const std::vector<std::string>& entries, int select);
    std::vector<std::string> DriveEntries() const;
    bool IsSourceEntry(int index) const;
    void OnDriveActivated(int index);
    void ChooseSource();
    void PickNamedTitleSet();
    void OnMountTableChanged();
    void ListTitleSets();
    void FillCatalogueView();
    void FillQueueView();

    void OnSelchangeTitleSet();
    void OnSelchangeDrive();
    void OnAdd();
    void OnDel();
    void OnDelAll();
    void OnDblclkCatalogue();
    void OnDblclkQueue();
    void OnClickCatalogue();

    // Queuing many cells in one step: the title or chapter that plays the
    // marked cell, or every cell of the title set (the catalogue's menu,
    // Ctrl+T, Ctrl+Shift+T, Ctrl+Shift+A).
    void ShowCatalogueMenu(const QPoint& pos);
    const TitleSetFacts& Facts();
    void QueueMany(const std::vector<CellKey>& cells);
    void QueueTitleOfMarked(bool chapterOnly);

    CellEntry* CatalogueAt(int row) const;
    const CellEntry* MarkedEntry(QTreeWidget* view) const;
    void SetCellLabel(const QString& text);
    // The marked row's tooltip, opened from the keyboard or the menu.
    void ShowDetails(QTreeWidget* view);
    void DescribeRows(QTreeWidget* view, const std::function<const CellEntry*(int)>& at);

    CRipJob& m_job;
    std::unique_ptr<DesktopMemory> m_ownMemory;
    DesktopMemory* m_memory;
    int m_chosenDrive = -1; // the entry chosen before the chooser entry was picked
    QLabel* m_hint = nullptr;
    std::string m_strDriveRoot;
    QComboBox* m_comboDrive = nullptr;
    // The title-set list box, a sorted QListWidget.
    QListWidget* m_listTitleSet = nullptr;
    // The two views are QTreeWidgets in report style, not list boxes.
    QTreeWidget* m_listCatalogue = nullptr;
    QTreeWidget* m_listQueue = nullptr;
    // A QLabel in a sunken frame.
    QLabel* m_staticCell = nullptr;
    CellTooltips* m_tooltips = nullptr;     // on catalogue and queue rows
    std::unique_ptr<TitleSetFacts> m_facts; // of the title set read, once asked for

    // Column widths in pixels at the layout's font.
    std::array<int, 6> m_nCatalogueWidth;
    std::array<int, 4> m_nQueueWidth;
    // Column alignments as Qt flags, not list-view format numbers.
    std::array<Qt::Alignment, 6> m_nCatalogueFormat;
    std::array<Qt::Alignment, 4> m_nQueueFormat;
};
