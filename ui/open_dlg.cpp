#include "ui/open_dlg.h"

#include "catalogue/cell_table_reader.h"
#include "catalogue/rip_job.h"
#include "catalogue/title_set_finder.h"
#include "platform/file_error.h"
#include "platform/mount_table.h"
#include "platform/path_resolver.h"
#include "ui/app_message.h"
#include "ui/dialog_units.h"
#include "ui/mount_watcher.h"
#include "ui/report_view.h"
#include "ui/res/resource.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <iterator>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kRight = Qt::AlignRight;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The catalogue entry shown in a row of the catalogue view, or null.
CellEntry* CatalogueAt(int row) {
    CellList& catalogue = TheRipJob().m_catalogue;
    if (row < 0 || static_cast<std::size_t>(row) >= catalogue.size())
        return nullptr;
    return std::next(catalogue.begin(), row)->get();
}

} // namespace

COpenDlg::COpenDlg(QWidget* parent)
    : QDialog(parent), m_nCatalogueWidth{55, 30, 36, 90, 40, 50}, m_nQueueWidth{40, 90, 60, 60},
      m_nCatalogueFormat{kLeft, kLeft, kLeft, kRight, kRight, kLeft}, m_nQueueFormat{kLeft, kLeft,
                                                                                     kLeft, kLeft} {
    CreateControls();
    OnInitDialog();
}

COpenDlg::~COpenDlg() = default;

void COpenDlg::CreateControls() {
    setObjectName(QString::number(IDD_OPEN_DIALOG));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Open Dialog"));
    const DialogUnits du(font());
    setFixedSize(du.X(300), du.Y(217));

    // Created in tab order; the focus chain follows creation.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    du.PlaceControl(ok, IDOK, 183, 199, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    du.PlaceControl(cancel, IDCANCEL, 245, 199, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* select = new QLabel(QStringLiteral("Select:"), this);
    du.PlaceControl(select, 0, 4, 7, 29, 8);

    m_staticCell = new QLabel(this);
    m_staticCell->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_staticCell->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    du.PlaceControl(m_staticCell, IDC_CELL_LABEL, 90, 4, 203, 13);

    // The layout's height of a drop-down list counts its open list; the
    // closed box keeps the height its style gives it.
    m_comboDrive = new QComboBox(this);
    du.PlaceControl(m_comboDrive, IDC_DRIVE_COMBO, 37, 4, 45, 61);
    m_comboDrive->resize(m_comboDrive->width(), m_comboDrive->sizeHint().height());
    m_comboDrive->setMaxVisibleItems(6);
    // Mount points are longer than the drive letters this box was sized
    // for: the open list is as wide as its longest root, and the closed box
    // tells its whole root on hover.
    connect(m_comboDrive, &QComboBox::currentTextChanged, m_comboDrive, &QWidget::setToolTip);
    connect(m_comboDrive, &QComboBox::activated, this, &COpenDlg::OnSelchangeDrive);

    m_listTitleSet = new QListWidget(this);
    m_listTitleSet->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listTitleSet->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    du.PlaceControl(m_listTitleSet, IDC_TITLESET_LIST, 4, 24, 80, 170);
    connect(m_listTitleSet, &QListWidget::itemSelectionChanged, this,
            &COpenDlg::OnSelchangeTitleSet);

    m_listCatalogue = new QTreeWidget(this);
    du.PlaceControl(m_listCatalogue, IDC_CATALOGUE_LIST, 90, 24, 205, 75);
    connect(m_listCatalogue, &QTreeWidget::itemClicked, this, &COpenDlg::OnClickCatalogue);
    connect(m_listCatalogue, &QTreeWidget::itemDoubleClicked, this, &COpenDlg::OnDblclkCatalogue);

    m_listQueue = new QTreeWidget(this);
    du.PlaceControl(m_listQueue, IDC_QUEUE_LIST, 90, 119, 205, 75);
    connect(m_listQueue, &QTreeWidget::itemDoubleClicked, this, &COpenDlg::OnDblclkQueue);

    auto* add = new QPushButton(QStringLiteral("A&dd"), this);
    du.PlaceControl(add, IDC_ADD, 131, 102, 50, 14);
    connect(add, &QPushButton::clicked, this, &COpenDlg::OnAdd);

    auto* del = new QPushButton(QStringLiteral("D&el"), this);
    du.PlaceControl(del, IDC_DEL, 190, 102, 50, 14);
    connect(del, &QPushButton::clicked, this, &COpenDlg::OnDel);

    auto* delAll = new QPushButton(QStringLiteral("Del &All"), this);
    du.PlaceControl(delAll, IDC_DEL_ALL, 244, 102, 50, 14);
    connect(delAll, &QPushButton::clicked, this, &COpenDlg::OnDelAll);

    auto* hidden = new QPushButton(QStringLiteral("L"), this);
    du.PlaceControl(hidden, IDC_HIDDEN_L, 69, 4, 13, 12);
    hidden->hide();
}

void COpenDlg::OnInitDialog() {
    FindCdDrives();
    ListTitleSets();
    // A disc mounted, inserted or ejected while the dialog is open shows at once.
    auto* watcher = new MountWatcher(this);
    connect(watcher, &MountWatcher::changed, this, &COpenDlg::OnMountTableChanged);

    QList<report_view::Column> catalogue;
    for (int i = 0; i < 6; ++i)
        catalogue.push_back({GetColumnName(i), m_nCatalogueWidth[i], m_nCatalogueFormat[i]});
    report_view::SetUpColumns(m_listCatalogue, catalogue);

    QList<report_view::Column> queue;
    for (int i = 0; i < 4; ++i)
        queue.push_back({GetColumnName(10 + i), m_nQueueWidth[i], m_nQueueFormat[i]});
    report_view::SetUpColumns(m_listQueue, queue);

    CRipJob& job = TheRipJob();
    job.ClearList(job.m_catalogue);
    m_staticCell->clear();
    FillCatalogueView();
    FillQueueView();
}

QString COpenDlg::GetColumnName(int column) {
    switch (column) {
    case 0:
        return QStringLiteral("Chapter");
    case 1:
        return QStringLiteral("VOB");
    case 2:
        return QStringLiteral("Cell");
    case 3:
        return QStringLiteral("Program");
    case 4:
        return QStringLiteral("Size");
    case 5:
        return QStringLiteral("ID");
    case 10:
        return QStringLiteral("No");
    case 11:
        return QStringLiteral("Program");
    case 12:
        return QStringLiteral("Size");
    case 13:
        return QStringLiteral("Save as");
    default:
        return {};
    }
}

void COpenDlg::FindCdDrives() {
    const QSignalBlocker block(m_comboDrive);
    for (const std::string& root : mount_table::DriveRoots())
        m_comboDrive->addItem(Q(root));
    if (m_comboDrive->count() > 0)
        m_comboDrive->setCurrentIndex(0);
    m_comboDrive->setToolTip(m_comboDrive->currentText());
    const int widest =
        m_comboDrive->view()->sizeHintForColumn(0) + 2 * m_comboDrive->view()->frameWidth();
    m_comboDrive->view()->setMinimumWidth(std::max(widest, m_comboDrive->width()));
}

void COpenDlg::OnMountTableChanged() {
    QStringList before;
    for (int i = 0; i < m_comboDrive->count(); ++i)
        before << m_comboDrive->itemText(i);
    const QString selected = m_comboDrive->currentText();
    QStringList now;
    for (const std::string& root : mount_table::DriveRoots())
        now << Q(root);
    if (now == before)
        return;
    {
        const QSignalBlocker block(m_comboDrive);
        m_comboDrive->clear();
        m_comboDrive->addItems(now);
        m_comboDrive->setCurrentIndex(std::max(0, static_cast<int>(now.indexOf(selected))));
        m_comboDrive->setToolTip(m_comboDrive->currentText());
    }
    // The user's drive is still there: his title set and cells stay as they are.
    if (!selected.isEmpty() && now.contains(selected))
        return;
    OnSelchangeDrive();
}

void COpenDlg::ListTitleSets() {
    // Filling the list is no user selection: it must not read a title set.
    const QSignalBlocker block(m_listTitleSet);
    m_listTitleSet->clear();
    m_strDriveRoot = m_comboDrive->currentText().toStdString();
    // Without a disc there is no root, and nothing is searched at all (an
    // empty root would mean the current folder).
    if (m_strDriveRoot.empty())
        return;
    for (const TitleSetFile& set : title_set_finder::ListTitleSets(m_strDriveRoot)) {
        const std::string row = set.Row();
        // A sorted list: each row goes to its place, ignoring case.
        int pos = m_listTitleSet->count();
        while (pos > 0 &&
               path_resolver::LessNoCase(row, m_listTitleSet->item(pos - 1)->text().toStdString()))
            --pos;
        m_listTitleSet->insertItem(pos, Q(row));
    }
}

void COpenDlg::FillCatalogueView() {
    const CRipJob& job = TheRipJob();
    const QString chapter = Q(job.m_strTitleSet.substr(0, 6));
    m_listCatalogue->setUpdatesEnabled(false);
    m_listCatalogue->clear();
    int id = 0;
    for (const auto& entry : job.m_catalogue) {
        report_view::AddRow(m_listCatalogue,
                            {chapter, QString::asprintf("%2d", entry->m_nVobId),
                             QString::asprintf("%2d", entry->m_nCellId),
                             Q(EntryName(job.m_strTitleSet, entry->m_nVobId, entry->m_nCellId)),
                             Q(entry->SizeText()), QString::number(++id)});
    }
    m_listCatalogue->setUpdatesEnabled(true);
}

void COpenDlg::FillQueueView() {
    report_view::FillQueueRows(m_listQueue, "%3d");
}

void COpenDlg::OnSelchangeTitleSet() {
    const QList<QListWidgetItem*> selected = m_listTitleSet->selectedItems();
    if (selected.isEmpty())
        return;
    try {
        ReadCellTable(TheRipJob(), m_strDriveRoot, selected.front()->text().toStdString());
    } catch (const FileError& error) {
        app_message::ShowFileError(this, error);
    }
    // Also after a failure: the catalogue is empty or half rebuilt by then,
    // and no row may point at an entry that is gone.
    FillCatalogueView();
    m_staticCell->clear();
}

void COpenDlg::OnSelchangeDrive() {
    ListTitleSets();
    // The catalogue itself stays as it is until the next title set is read.
    m_listCatalogue->clear();
}

void COpenDlg::OnAdd() {
    const CellEntry* entry = CatalogueAt(report_view::MarkedRow(m_listCatalogue));
    if (!entry)
        return;
    TheRipJob().m_queue.push_back(entry->CopyForQueue());
    FillQueueView();
}

void COpenDlg::OnDel() {
    const int row = report_view::MarkedRow(m_listQueue);
    if (row < 0 || !TheRipJob().RemoveQueueAt(static_cast<std::size_t>(row)))
        return;
    FillQueueView();
}

void COpenDlg::OnDelAll() {
    if (m_listQueue->topLevelItemCount() == 0)
        return;
    if (app_message::Show(this, QStringLiteral("Are you sure?"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    CRipJob& job = TheRipJob();
    m_listQueue->setUpdatesEnabled(false);
    m_listQueue->clear();
    job.ClearList(job.m_queue);
    m_listQueue->setUpdatesEnabled(true);
}

void COpenDlg::OnDblclkCatalogue() {
    OnAdd();
}

void COpenDlg::OnDblclkQueue() {
    OnDel();
}

void COpenDlg::OnClickCatalogue() {
    const CellEntry* entry = CatalogueAt(report_view::MarkedRow(m_listCatalogue));
    const QList<QListWidgetItem*> titleSet = m_listTitleSet->selectedItems();
    if (!entry || titleSet.isEmpty())
        return;
    m_staticCell->setText(QStringLiteral("%1video_ts/%2_%3_%4.vob")
                              .arg(Q(m_strDriveRoot), titleSet.front()->text().left(6))
                              .arg(unsigned{entry->m_nVobId})
                              .arg(unsigned{entry->m_nCellId}));
}
