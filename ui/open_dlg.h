#pragma once
// The title selection dialog. The user picks an optical disc and one of its
// title sets; the set's cells (the job's catalogue) show in the upper view,
// the job's queue in the lower one. Add copies the marked cell into the
// queue, Del and Del All take entries out. Every queue change lands in the
// job at once, and closing the dialog, with OK or Cancel, undoes nothing.

#include <QDialog>
#include <array>
#include <string>

class CRipJob;
class CellTooltips;
class QComboBox;
class QLabel;
class QListWidget;
class QTreeWidget;

struct CellEntry;

class COpenDlg : public QDialog {
    Q_OBJECT

public:
    // The dialog reads into and queues onto the job it is handed.
    explicit COpenDlg(CRipJob& job, QWidget* parent = nullptr);
    ~COpenDlg() override;

    // Heading of catalogue column 0 to 5 or queue column 10 to 13; empty for
    // any other number.
    static QString GetColumnName(int column);

    // Root of the disc whose title sets are listed (/media/cdrom0/), empty
    // when there is no optical medium.
    const std::string& DriveRoot() const { return m_strDriveRoot; }

private:
    void CreateControls();
    void OnInitDialog();

    void FindCdDrives();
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

    CellEntry* CatalogueAt(int row) const;

    CRipJob& m_job;
    std::string m_strDriveRoot;
    QComboBox* m_comboDrive = nullptr;
    // The title-set list box, a sorted QListWidget.
    QListWidget* m_listTitleSet = nullptr;
    // The two views are QTreeWidgets in report style, not list boxes.
    QTreeWidget* m_listCatalogue = nullptr;
    QTreeWidget* m_listQueue = nullptr;
    // A QLabel in a sunken frame.
    QLabel* m_staticCell = nullptr;
    CellTooltips* m_tooltips = nullptr; // on catalogue and queue rows

    // Column widths in pixels at the layout's font.
    std::array<int, 6> m_nCatalogueWidth;
    std::array<int, 4> m_nQueueWidth;
    // Column alignments as Qt flags, not list-view format numbers.
    std::array<Qt::Alignment, 6> m_nCatalogueFormat;
    std::array<Qt::Alignment, 4> m_nQueueFormat;
};
